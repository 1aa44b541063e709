// Keeps the lines the test program prints, for a test that drives a
// browser with no console to read (classic WebDriver); runs before the
// program, which takes its print functions as it starts.
"use strict";
window.kestravinPrinted = [];
Module.print = Module.printErr = line => {
  window.kestravinPrinted.push(line);
  console.log(line);
};
