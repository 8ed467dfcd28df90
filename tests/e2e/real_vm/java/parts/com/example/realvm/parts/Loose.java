package com.example.realvm.parts;

/** A class that only one entry of the class path holds. */
public final class Loose {
    @Override
    public String toString() {
        return "Loose loaded";
    }
}
