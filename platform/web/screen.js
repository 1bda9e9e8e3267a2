// The VGA text screen on a canvas: 4000 bytes of video memory drawn with
// the 8x16 glyphs nine pixels wide, bit 7 blinking or brightening the
// background, the cursor and the text blinking at the VGA's rates, scaled
// to fit by whole numbers. drift web's page and the live show's pages
// draw with it.
//   var s = driftscreen(canvas, glyphs, { aspect: 'square', box: fn, drawn: fn });
//   s.present(cells, curx, cury, cursor, blink);  s.cells();  s.fit();
// box gives the room to fit in, [width, height] in CSS pixels (default:
// the window); drawn is called after the first frame reaches the canvas.
function driftscreen(canvas, glyphs, opts) {
  'use strict';
  opts = opts || {};
  var COLS = 80, ROWS = 25, CW = 9, CH = 16, W = COLS * CW, H = ROWS * CH;
  // the VGA palette, as the canvas's little-endian RGBA words
  var VGA = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
             0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
  var RGBA = VGA.map(function (c) {
    return ((0xff << 24) | ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff)) >>> 0;
  });
  // VGA blink rates: characters every 16 frames at 70 Hz, the cursor every 8
  var TEXTBLINK = 16000 / 70, CURSORBLINK = 8000 / 70;

  var ctx = canvas.getContext('2d', { alpha: false });
  canvas.width = W;
  canvas.height = H;
  var image = ctx.createImageData(W, H);
  var pixels = new Uint32Array(image.data.buffer);

  // what was last handed over, and what the canvas shows
  var cells = new Uint8Array(4000);
  for (var i = 0; i < 4000; i += 2) { cells[i] = 32; cells[i + 1] = 7; }
  var frame = { curx: 1, cury: 1, cursor: false, blink: true };
  var drawn = new Int32Array(2000).fill(-1);
  var drawpending = false, blinktimer = 0, firstframe = true;

  // One number per cell for what it looks like, so only changed cells are drawn.
  function look(k, now) {
    var ch = cells[2 * k], at = cells[2 * k + 1];
    var fg = at & 15, bg = at >> 4;
    var blinking = false;
    if (frame.blink) {
      bg &= 7;
      if (at & 0x80) {
        blinking = true;
        if (Math.floor(now / TEXTBLINK) % 2) fg = bg;
      }
    }
    var under = frame.cursor && k === (frame.cury - 1) * COLS + frame.curx - 1 &&
      Math.floor(now / CURSORBLINK) % 2 === 0;
    return { key: ch | (fg << 8) | (bg << 12) | (under ? 1 << 16 : 0), blinking: blinking };
  }

  function drawcell(k, ch, fg, bg, under) {
    var x0 = (k % COLS) * CW, y0 = Math.floor(k / COLS) * CH;
    var f = RGBA[fg], b = RGBA[bg];
    // line graphics C0h-DFh carry their eighth column into the ninth
    var wide = ch >= 0xc0 && ch <= 0xdf;
    for (var r = 0; r < CH; r++) {
      var bits = glyphs[ch * CH + r];
      if (under && r >= 14) bits = 0xff;
      var p = (y0 + r) * W + x0;
      for (var c = 0; c < 8; c++) pixels[p + c] = (bits & (0x80 >> c)) ? f : b;
      pixels[p + 8] = (wide || (under && r >= 14)) && (bits & 1) ? f : b;
    }
  }

  function draw() {
    drawpending = false;
    var now = performance.now(), blinks = false, top = ROWS, bottom = -1;
    for (var k = 0; k < 2000; k++) {
      var l = look(k, now);
      if (l.blinking) blinks = true;
      if (drawn[k] === l.key) continue;
      drawn[k] = l.key;
      drawcell(k, l.key & 0xff, (l.key >> 8) & 15, (l.key >> 12) & 15, (l.key >> 16) & 1);
      var row = Math.floor(k / COLS);
      if (row < top) top = row;
      if (row > bottom) bottom = row;
    }
    if (bottom >= 0) ctx.putImageData(image, 0, 0, 0, top * CH, W, (bottom - top + 1) * CH);
    if (firstframe) {
      firstframe = false;
      if (opts.drawn) opts.drawn();
    }
    // a redraw only when a blink phase turns, and none with nothing blinking
    clearTimeout(blinktimer);
    blinktimer = 0;
    if (blinks || frame.cursor) {
      // the text's phases turn on the cursor's too
      var period = frame.cursor ? CURSORBLINK : TEXTBLINK;
      blinktimer = setTimeout(schedule, period - (now % period) + 1);
    }
  }

  // Frames reach the canvas at the display's rate, whatever the program's.
  function schedule() {
    if (drawpending) return;
    drawpending = true;
    requestAnimationFrame(draw);
  }

  // ---- scaling: integer when it fits, sharp pixels ----------------------

  function fit() {
    var dpr = window.devicePixelRatio || 1;
    var box = opts.box ? opts.box() : [window.innerWidth, window.innerHeight];
    var tall = opts.aspect === 'vga' ? 540 : H;
    var s = Math.min(box[0] * dpr / W, box[1] * dpr / tall);
    if (s >= 1) s = Math.floor(s);
    canvas.style.width = (W * s / dpr) + 'px';
    canvas.style.height = (tall * s / dpr) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  return {
    present: function (c, curx, cury, cursor, blink) {
      cells = c;
      frame = { curx: curx, cury: cury, cursor: cursor, blink: blink };
      schedule();
    },
    redraw: schedule,
    cells: function () { return cells.slice(); },
    blink: function () { return frame.blink; },
    fit: fit,
  };
}
