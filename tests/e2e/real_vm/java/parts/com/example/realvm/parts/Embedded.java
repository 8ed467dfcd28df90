package com.example.realvm.parts;

/** A class that only one entry of the class path holds. */
public final class Embedded {
    @Override
    public String toString() {
        return "Embedded loaded";
    }
}
