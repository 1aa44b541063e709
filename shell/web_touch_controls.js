// The page builds a button over the picture for each of the viewer's keys
// here, shown on a touch screen. A label in words is the name, so that what
// a button shows is what it is called. The keys that steer or switch are
// held while pressed; Full screen and End act when tapped.
kestravin.addTouchControls([
  ["Move", [["Up", "Up", 0x41, true], ["Forward", "\u25b2", 0x26, true], ["Reset view", "Reset view", 0x4f, true],
            ["Turn left", "\u25c0", 0x25, true], ["Back", "\u25bc", 0x28, true], ["Turn right", "\u25b6", 0x27, true],
            ["Down", "Down", 0x5a, true]]],
  ["Switch", [["Light", "Light", 0x4c, true], ["Blending", "Blending", 0x42, true], ["Fog", "Fog", 0x47, true],
              ["Fog off", "Fog off", 0x46, true], ["Full screen", "Full screen", 0x70, false], ["End", "End", 0x1b, false]]],
]);
