// The script that scrolls a long page on a wall: down at a steady speed,
// five seconds at the bottom, back to the top, five seconds there, and
// again. It scrolls the document, or when the document itself does not
// scroll, the largest element that does (a dashboard's inner panel). A
// person's input stops it for the pause; a page that does not scroll is left
// alone, looked at again less and less often (at most once a minute) in case
// it grows.
#pragma once

#include <string>

namespace web {

inline std::string ScrollScript(int pixelsPerSecond, int pauseSeconds) {
    static const char* const body = R"JS(
(function () {
  if (window.top !== window || window.__tabcarouselScroll) return;
  window.__tabcarouselScroll = true;
  const restMs = 5000;
  let lookAgainMs = 5000;  // doubles while nothing scrolls, to a minute
  let timer = 0, frame = 0, pausedUntil = 0, target = null, position = 0, last = 0;
  function scrollable(el) {
    return el && el.scrollHeight - el.clientHeight > 1;
  }
  function largestScroller() {
    const doc = document.scrollingElement || document.documentElement;
    if (scrollable(doc)) return doc;
    let best = null, bestArea = 0;
    for (const el of document.body ? document.body.querySelectorAll('*') : []) {
      if (!scrollable(el)) continue;
      const overflow = getComputedStyle(el).overflowY;
      if (overflow !== 'auto' && overflow !== 'scroll' && overflow !== 'overlay') continue;
      const area = el.clientWidth * el.clientHeight;
      if (area > bestArea) { best = el; bestArea = area; }
    }
    return best;
  }
  function stop() {
    clearTimeout(timer);
    cancelAnimationFrame(frame);
    timer = frame = 0;
  }
  function later(ms, next) { stop(); timer = setTimeout(next, ms); }
  function begin() {
    if (Date.now() < pausedUntil) return later(pausedUntil - Date.now(), begin);
    target = largestScroller();
    if (!target) {
      const wait = lookAgainMs;
      lookAgainMs = Math.min(lookAgainMs * 2, 60000);
      return later(wait, begin);
    }
    lookAgainMs = 5000;
    position = target.scrollTop;
    last = 0;
    stop();
    frame = requestAnimationFrame(step);
  }
  function step(now) {
    // A frame long in coming (a page out of sight) moves no further than a tenth of a second.
    const ms = last ? Math.min(now - last, 100) : 0;
    last = now;
    const bottom = target.scrollHeight - target.clientHeight;
    position = Math.min(position + SPEED * ms / 1000, bottom);
    target.scrollTop = position;
    if (position >= bottom - 1) return later(restMs, top);
    frame = requestAnimationFrame(step);
  }
  function top() {
    if (target) target.scrollTop = 0;
    later(restMs, begin);
  }
  function input() {
    if (PAUSE_MS <= 0) return;
    pausedUntil = Date.now() + PAUSE_MS;
    later(PAUSE_MS, begin);
  }
  for (const kind of ['wheel', 'keydown', 'mousedown', 'mousemove', 'touchstart'])
    window.addEventListener(kind, input, {capture: true, passive: true});
  if (document.readyState === 'complete') begin();
  else window.addEventListener('load', begin, {once: true});
})();
)JS";
    std::string script = body;
    auto put = [&script](const std::string& name, const std::string& value) {
        for (size_t at = script.find(name); at != std::string::npos; at = script.find(name, at + value.size()))
            script.replace(at, name.size(), value);
    };
    put("SPEED", std::to_string(pixelsPerSecond));
    put("PAUSE_MS", std::to_string(pauseSeconds * 1000LL));
    return script;
}

}  // namespace web
