package com.example.realvm.parts;

/** A class that only one entry of the class path holds. */
public final class Nested {
    @Override
    public String toString() {
        return "Nested loaded";
    }
}
