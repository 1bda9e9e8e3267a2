// What the live show's pages share: the VGA glyphs drawn once from the
// font the page carries, the stream's messages applied to video memory
// (the README's "Presenting to an audience" describes them), and a
// connection that comes back by itself after it drops.
var driftshare = (function () {
  'use strict';

  function unbase64(s) {
    var b = atob(s), out = new Uint8Array(b.length);
    for (var i = 0; i < b.length; i++) out[i] = b.charCodeAt(i);
    return out;
  }

  // The 256 glyphs as the web player's page has them, 16 rows of one byte
  // (bit 7 leftmost): the font's outlines lie on the pixel grid at 16
  // pixels, so each pixel drawn is fully in or out.
  async function glyphs() {
    var out = new Uint8Array(256 * 16);
    var el = document.getElementById('driftfont');
    var data = el ? JSON.parse(el.textContent) : {};
    if (!data.font) return out;
    var face = new FontFace('driftvga', unbase64(data.font).buffer);
    await face.load();
    document.fonts.add(face);
    var c = document.createElement('canvas');
    c.width = 256 * 8;
    c.height = 16;
    var x = c.getContext('2d', { willReadFrequently: true });
    x.fillStyle = '#000';
    x.fillRect(0, 0, c.width, c.height);
    x.font = '16px driftvga';
    x.fillStyle = '#fff';
    x.textBaseline = 'alphabetic';
    for (var ch = 1; ch < 255; ch++) {
      x.save();
      x.beginPath();
      x.rect(ch * 8, 0, 8, 16);
      x.clip();
      // the fonts put their baseline 12 pixels below the cell's top
      x.fillText(String.fromCodePoint(data.cp437[ch]), ch * 8, 12);
      x.restore();
    }
    var px = x.getImageData(0, 0, c.width, c.height).data;
    for (ch = 0; ch < 256; ch++)
      for (var y = 0; y < 16; y++) {
        var bits = 0;
        for (var col = 0; col < 8; col++)
          if (px[(y * c.width + ch * 8 + col) * 4] >= 128) bits |= 0x80 >> col;
        out[ch * 16 + y] = bits;
      }
    return out;
  }

  // ---- the stream -------------------------------------------------------

  var FULL = 0x46, DELTA = 0x44, VERSION = 1, HEADER = 10;

  function blankcells() {
    var c = new Uint8Array(4000);
    for (var i = 0; i < 4000; i += 2) { c[i] = 32; c[i + 1] = 7; }
    return c;
  }

  // A screen the messages keep current; apply is false for a message that
  // does not fit (a delta after a gap waits for the next full frame).
  function screenstate() {
    var s = { cells: blankcells(), blink: true, mono: false, top: 0, name: '', seq: 0, have: false };
    s.apply = function (buf) {
      var m = new Uint8Array(buf);
      if (m.length < HEADER || m[1] !== VERSION) return false;
      var seq = (m[2] | (m[3] << 8) | (m[4] << 16) | (m[5] << 24)) >>> 0;
      var n = m[9], body = HEADER + n;
      if (m.length < body) return false;
      var cells;
      if (m[0] === FULL) {
        if (m.length !== body + 4000) return false;
        cells = m.slice(body, body + 4000);
      } else if (m[0] === DELTA) {
        if (!s.have || seq !== ((s.seq + 1) >>> 0)) return false;
        cells = s.cells.slice();
        for (var at = body; at < m.length;) {
          if (m.length - at < 4) return false;
          var off = m[at] | (m[at + 1] << 8), len = m[at + 2] | (m[at + 3] << 8);
          at += 4;
          if (off + len > 4000 || m.length - at < len) return false;
          cells.set(m.subarray(at, at + len), off);
          at += len;
        }
      } else {
        return false;
      }
      s.cells = cells;
      s.blink = (m[6] & 1) !== 0;
      s.mono = (m[6] & 2) !== 0;
      s.top = m[7] | (m[8] << 8);
      s.name = new TextDecoder('latin1').decode(m.subarray(HEADER, body));
      s.seq = seq;
      s.have = true;
      return true;
    };
    return s;
  }

  // ---- the connection ---------------------------------------------------

  // Connects to path, sends token first when there is one, and comes back
  // after a drop, waiting longer each time up to 8 s. status(text) says
  // how it stands (empty: connected); a refused token and the show's end
  // end the tries.
  function connect(path, token, onmessage, status) {
    var wait = 250, ws = null;
    function open() {
      status(ws ? 'reconnecting\u2026' : 'connecting\u2026');
      ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path);
      ws.binaryType = 'arraybuffer';
      ws.onopen = function () {
        wait = 250;
        if (token !== null) ws.send(token);
        status('');
      };
      ws.onmessage = function (e) { onmessage(e.data); };
      ws.onclose = function (e) {
        // the viewer ended: nothing to come back to
        if (e.reason === 'the show has ended') return status('The show has ended.');
        if (e.code === 1008) return status('the address\u2019s token is not this show\u2019s');
        status('reconnecting\u2026');
        setTimeout(open, wait);
        wait = Math.min(wait * 2, 8000);
      };
    }
    open();
    return { send: function (text) { if (ws && ws.readyState === 1) ws.send(text); } };
  }

  return { glyphs: glyphs, screenstate: screenstate, connect: connect, unbase64: unbase64 };
})();
