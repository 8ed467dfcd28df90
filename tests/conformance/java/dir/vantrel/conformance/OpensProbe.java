package vantrel.conformance;

import java.lang.reflect.Field;

// Reaches a private field of java.lang.String by reflection, which Java 9 and
// later refuse to the class path unless java.lang is opened to it.
public class OpensProbe {
  public static void main(String[] args) throws Exception {
    Field field = String.class.getDeclaredField("value");
    String result;
    try {
      field.setAccessible(true);
      result = "ok";
    } catch (RuntimeException refused) {
      result = refused.getClass().getName();
    }
    System.out.println("setAccessible java.lang.String.value: " + result);
  }
}
