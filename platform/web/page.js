// The page's side of the web host: the show's files, the canvas that shows
// video memory, the browser's keys, pointer, wheel and touch as the host's
// events, the waits, and the page-level interface window.driftpager.
// driftplayer, the compiled program's factory, and driftscreen (screen.js),
// which draws, stand before this.
var driftweb = (function () {
  'use strict';

  var COLS = 80, ROWS = 25;
  var EVBYTE = 0, EVKEYEND = 1, EVMOVE = 2, EVBUTTON = 3, EVWHEEL = 4;

  function unbase64(s) {
    var b = atob(s), out = new Uint8Array(b.length);
    for (var i = 0; i < b.length; i++) out[i] = b.charCodeAt(i);
    return out;
  }

  var show = JSON.parse(document.getElementById('driftshow').textContent);
  var glyphs = unbase64(show.glyphs);
  var files = show.files.map(function (f) { return { path: f.path, data: unbase64(f.data) }; });

  var canvas = document.getElementById('driftscreen');
  var queue = [];
  var running = false, ended = false, mouseon = false, instance = null;
  var readyresolve, ready = new Promise(function (r) { readyresolve = r; });
  var screen = driftscreen(canvas, glyphs, { aspect: show.aspect, drawn: function () { readyresolve(); } });

  var audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      var o = audio.createOscillator(), g = audio.createGain();
      o.frequency.value = 800;
      g.gain.value = 0.1;
      o.connect(g);
      g.connect(audio.destination);
      o.start();
      o.stop(audio.currentTime + 0.12);
    } catch (e) { /* no sound here */ }
  }

  function present(c, curx, cury, cursor, blink, bells) {
    if (bells > 0) bell();
    screen.present(c, curx, cury, cursor, blink);
  }

  // ---- waiting ----------------------------------------------------------

  // Browsers hold short timers back to 4 ms, so the end of a wait is met by
  // yielding through a message channel, which they do not hold back.
  var channel = new MessageChannel(), posted = [];
  channel.port1.onmessage = function () {
    var fns = posted;
    posted = [];
    fns.forEach(function (fn) { fn(); });
  };
  function post(fn) {
    posted.push(fn);
    if (posted.length === 1) channel.port2.postMessage(0);
  }

  var waiter = null;
  function finish(w) {
    if (waiter !== w) return;
    waiter = null;
    clearTimeout(w.timer);
    w.wake();
  }
  function spin(w) {
    if (waiter !== w) return;
    if (performance.now() >= w.until) finish(w);
    else post(function () { spin(w); });
  }
  function wait(until, input, wake) {
    var w = { until: until, input: input, wake: wake, timer: 0 };
    waiter = w;
    var left = until - performance.now();
    if (input && queue.length) left = 0;
    if (input && left > 0) {
      // waiting for input: a timer is close enough, and a key ends it;
      // a wait with no end has no timer at all
      if (left < 0x7fffffff) w.timer = setTimeout(function () { finish(w); }, Math.ceil(left));
    } else if (left > 8) {
      w.timer = setTimeout(function () { spin(w); }, left - 5);
    } else {
      post(function () { spin(w); });
    }
  }
  // Input ends a wait for it at once: the program runs on inside the
  // event's handler, with none of its own code below on the stack.
  function wakeinput() {
    if (waiter && waiter.input) finish(waiter);
  }

  // ---- input ------------------------------------------------------------

  function pushbytes(s) {
    for (var i = 0; i < s.length; i++) queue.push(EVBYTE, s.charCodeAt(i) & 0xff, 0);
    queue.push(EVKEYEND, 0, 0);
    wakeinput();
  }
  function push(kind, a, b) {
    queue.push(kind, a, b);
    wakeinput();
  }

  function utf8(s) { return unescape(encodeURIComponent(s)); }

  var ESC = '\x1b';
  var CURSORKEYS = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D',
                     Home: 'H', End: 'F', Clear: 'E' };
  var FKEYS = { F1: 'P', F2: 'Q', F3: 'R', F4: 'S' };
  var TILDEKEYS = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19,
                    F9: 20, F10: 21, F11: 23, F12: 24 };
  // the keypad in application mode, as the terminal host sets it
  var KEYPAD = { NumpadAdd: 'k', NumpadSubtract: 'm', NumpadMultiply: 'j', NumpadDivide: 'o',
                 NumpadEnter: 'M' };

  // What xterm sends for the key, which the terminal's decoder turns into
  // the BIOS code; null for keys the show leaves to the browser.
  function terminalbytes(e) {
    var shift = e.shiftKey, alt = e.altKey, ctrl = e.ctrlKey;
    if (e.metaKey) return null;
    var mod = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    var k = e.key;
    if (KEYPAD[e.code] && !ctrl && !alt) return ESC + 'O' + KEYPAD[e.code];
    if (CURSORKEYS[k]) return mod > 1 ? ESC + '[1;' + mod + CURSORKEYS[k] : ESC + '[' + CURSORKEYS[k];
    if (FKEYS[k]) return mod > 1 ? ESC + '[1;' + mod + FKEYS[k] : ESC + 'O' + FKEYS[k];
    if (TILDEKEYS[k]) return ESC + '[' + TILDEKEYS[k] + (mod > 1 ? ';' + mod : '') + '~';
    var pre = alt ? ESC : '';
    switch (k) {
    case 'Escape': return ESC;
    case 'Enter': return pre + '\r';
    case 'Tab': return shift ? ESC + '[Z' : pre + '\t';
    case 'Backspace': return pre + (ctrl ? '\x08' : '\x7f');
    }
    if ([...k].length !== 1) return null;
    if (e.getModifierState && e.getModifierState('AltGraph')) return utf8(k);
    if (ctrl) {
      var c = k.toUpperCase().charCodeAt(0);
      if (k === ' ' || k === '@' || k === '2') return pre + '\x00';
      if (c >= 0x40 && c <= 0x5f) return pre + String.fromCharCode(c & 0x1f);
      return null;
    }
    return pre + utf8(k);
  }

  window.addEventListener('keydown', function (e) {
    if (ended) {
      if (!e.metaKey && !e.ctrlKey && !e.altKey && e.key !== 'Shift') {
        e.preventDefault();
        start();
      }
      return;
    }
    var bytes = terminalbytes(e);
    if (bytes === null) return;
    e.preventDefault();
    if (running) pushbytes(bytes);
  });

  // A cell is 8x8 positions of the mouse driver: the console counts cells.
  function cellat(e) {
    var r = canvas.getBoundingClientRect();
    var col = Math.floor((e.clientX - r.left) / r.width * COLS) + 1;
    var row = Math.floor((e.clientY - r.top) / r.height * ROWS) + 1;
    return [Math.min(Math.max(col, 1), COLS), Math.min(Math.max(row, 1), ROWS)];
  }

  var lastcell = [0, 0];
  var BUTTONS = [0, 2, 1]; // the browser's left, middle, right
  window.addEventListener('pointermove', function (e) {
    if (e.pointerType === 'touch') return touchmove(e);
    if (!running || !mouseon) return;
    var c = cellat(e);
    if (c[0] === lastcell[0] && c[1] === lastcell[1]) return;
    lastcell = c;
    push(EVMOVE, c[0], c[1]);
  });
  window.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch') return touchdown(e);
    if (ended) return start();
    if (!running || !mouseon || BUTTONS[e.button] === undefined) return;
    e.preventDefault();
    push(EVBUTTON, BUTTONS[e.button], 1);
  });
  window.addEventListener('pointerup', function (e) {
    if (e.pointerType === 'touch') return touchup(e);
    if (!running || !mouseon || BUTTONS[e.button] === undefined) return;
    push(EVBUTTON, BUTTONS[e.button], 0);
  });
  window.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // A notch of a wheel is one event of about 100 pixels (or 3 lines); a
  // touchpad's small steps add up to notches.
  var wheelrest = 0;
  window.addEventListener('wheel', function (e) {
    e.preventDefault();
    if (!running) return;
    var d = e.deltaY, n = 0;
    if (e.deltaMode === 1) d *= 100 / 3;
    else if (e.deltaMode === 2) d *= 100;
    if (Math.abs(d) >= 40) {
      n = Math.max(1, Math.round(Math.abs(d) / 100)) * Math.sign(d);
      wheelrest = 0;
    } else {
      wheelrest += d;
      n = Math.trunc(wheelrest / 100);
      wheelrest -= n * 100;
    }
    if (n) scroll(n);
  }, { passive: false });

  // Notches down (positive) or up: the wheel where the program reads the
  // mouse, else the arrow keys.
  function scroll(n) {
    if (mouseon) return push(EVWHEEL, n, 0);
    for (var i = 0; i < Math.abs(n); i++) pushbytes(ESC + '[' + (n > 0 ? 'B' : 'A'));
  }

  // Touch: a vertical swipe scrolls a line per row travelled; a tap near
  // the left or right edge is F5 or F6.
  var touch = null;
  function touchdown(e) {
    touch = { id: e.pointerId, x: e.clientX, y: e.clientY, lasty: e.clientY, t: performance.now(), moved: false };
  }
  function touchmove(e) {
    if (!touch || touch.id !== e.pointerId) return;
    if (Math.abs(e.clientY - touch.y) > 10 || Math.abs(e.clientX - touch.x) > 10) touch.moved = true;
    var row = canvas.getBoundingClientRect().height / ROWS;
    var d = touch.lasty - e.clientY;
    var n = Math.trunc(d / row);
    if (n && running) {
      scroll(n);
      touch.lasty -= n * row;
    }
  }
  function touchup(e) {
    if (!touch || touch.id !== e.pointerId) return;
    var t = touch;
    touch = null;
    if (t.moved || performance.now() - t.t > 500) return;
    if (ended) return start();
    var r = canvas.getBoundingClientRect();
    var x = (e.clientX - r.left) / r.width;
    if (x < 0.2) pushbytes(ESC + '[15~');
    else if (x > 0.8) pushbytes(ESC + '[17~');
  }

  // ---- the printer: each print is offered as a text file ----------------

  var printlink = document.getElementById('driftprint');
  function offerprint(bytes) {
    if (!bytes.length) return;
    if (printlink.href) URL.revokeObjectURL(printlink.href);
    printlink.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    printlink.download = 'print.txt';
    printlink.textContent = 'Printed ' + bytes.length + ' bytes: save print.txt';
    printlink.hidden = false;
  }
  printlink.addEventListener('click', function () {
    setTimeout(function () { printlink.hidden = true; }, 0);
  });

  function printer(FS) {
    var dev = FS.makedev(64, 0), job = [];
    FS.registerDevice(dev, {
      open: function () { job = []; },
      close: function () { offerprint(new Uint8Array(job)); job = []; },
      read: function () { return 0; },
      write: function (stream, buffer, offset, length) {
        for (var i = 0; i < length; i++) job.push(buffer[offset + i]);
        return length;
      },
      llseek: function () { return 0; },
    });
    FS.mkdev('/dev/prn', dev);
  }

  // ---- runs -------------------------------------------------------------

  var normaltext = '';

  function start() {
    ended = false;
    queue.length = 0;
    lastcell = [0, 0];
    mouseon = false;
    running = true;
    driftplayer({
      noInitialRun: true,
      print: function (s) { console.log(s); },
      printErr: function (s) { console.warn(s); },
      preRun: [function (m) {
        m.ENV.PRN = '/dev/prn';
        delete m.ENV.COMSPEC;
        delete m.ENV.SHELL;
        printer(m.FS);
        files.forEach(function (f) {
          var parts = f.path.split('/');
          for (var i = 1; i < parts.length; i++) {
            var dir = parts.slice(0, i).join('/');
            if (dir && !m.FS.analyzePath(dir).exists) m.FS.mkdir(dir);
          }
          m.FS.writeFile(f.path, f.data);
        });
        m.FS.chdir(show.cwd);
      }],
    }).then(function (m) {
      instance = m;
      var args = [show.program].concat(show.argv);
      var argv = m._malloc(4 * (args.length + 1));
      args.forEach(function (a, i) {
        var bytes = unbase64(btoa(utf8(a)));
        var p = m._malloc(bytes.length + 1);
        m.HEAPU8.set(bytes, p);
        m.HEAPU8[p + bytes.length] = 0;
        m.HEAP32[(argv >> 2) + i] = p;
      });
      m.HEAP32[(argv >> 2) + args.length] = 0;
      return m.ccall('main', 'number', ['number', 'number'], [args.length, argv], { async: true });
    }).then(function (code) {
      try {
        instance._exit(code);
      } catch (e) { /* the runtime's way out */ }
      over();
    }, function (err) {
      console.error(err);
      over();
    });
  }

  // The final screen stays; a key starts the show again.
  function over() {
    running = false;
    ended = true;
    instance = null;
    waiter = null;
    screen.redraw();
  }

  window.driftpager = {
    ready: ready,
    screen: function () { return screen.cells(); },
  };

  start();

  return {
    queue: queue,
    enter: function () {},
    present: present,
    wait: wait,
    normal: function (bytes) {
      for (var i = 0; i < bytes.length; i++) normaltext += String.fromCharCode(bytes[i]);
      var lines = normaltext.split('\n');
      normaltext = lines.pop();
      lines.forEach(function (l) { console.log(l); });
    },
    mouse: function (on) { mouseon = on; },
  };
})();
