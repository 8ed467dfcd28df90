package vantrel.conformance;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;

// Reaches a private field of java.lang.String by reflection, which Java 9 and
// later refuse to the class path unless java.lang is opened to it. Which
// field that is differs between class libraries: the first private one.
public class OpensProbe {
  public static void main(String[] args) {
    String result = "no private field";
    for (Field field : String.class.getDeclaredFields()) {
      if (!Modifier.isPrivate(field.getModifiers())) continue;
      try {
        field.setAccessible(true);
        result = "ok";
      } catch (RuntimeException refused) {
        result = refused.getClass().getName();
      }
      break;
    }
    System.out.println("setAccessible a private field of java.lang.String: " + result);
  }
}
