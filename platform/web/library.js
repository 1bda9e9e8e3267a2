// The web host's calls into the page (web.cpp declares them). driftweb is
// the page's side, in page.js, shared by every run of the program.
mergeInto(LibraryManager.library, {
  webenter: function () {
    driftweb.enter();
  },
  webpresent: function (cells, curx, cury, cursor, blink, bells) {
    driftweb.present(HEAPU8.slice(cells, cells + 4000), curx, cury, cursor !== 0, blink !== 0, bells);
  },
  webleave: function (cells, curx, cury, cursor, blink) {
    driftweb.present(HEAPU8.slice(cells, cells + 4000), curx, cury, cursor !== 0, blink !== 0, 0);
  },
  webtake: function (out, cap) {
    var q = driftweb.queue;
    var n = Math.min(cap, (q.length / 3) | 0);
    for (var i = 0; i < 3 * n; i++) HEAP32[(out >> 2) + i] = q[i];
    q.splice(0, 3 * n);
    return n;
  },
  webwait__deps: ['$Asyncify'],
  webwait: function (untilms, input) {
    return Asyncify.handleSleep(function (wakeUp) {
      driftweb.wait(untilms, input !== 0, wakeUp);
    });
  },
  webnormal: function (text, len) {
    driftweb.normal(HEAPU8.slice(text, text + len));
  },
  webmouse: function (on) {
    driftweb.mouse(on !== 0);
  },
});
