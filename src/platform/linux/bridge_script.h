/*
 * Holds the page-side script as one raw string literal. Each call is posted to the tolvek message
 * handler as [key, command, JSON text of the arguments]. The script exposes __TOLVEK_IPC__ and
 * __tolvekEmit as frozen, non-writable, non-configurable window properties, so the page cannot
 * replace them.
 */
#pragma once
// The page-side half of the command bridge, injected at document start into the
// main window's top frame only. "@KEY@" is replaced by the per-launch key.
#include <string_view>

namespace tolvek::platform::linux_shell {

// An answer's first character is its verdict: "R" resolves with the JSON parse of the rest, and
// any other character rejects with the rest as text. An empty or non-string answer counts as a
// refusal. __tolvekEmit walks a copy of the listener set, so a handler may unsubscribe during an
// emit. A handler's error is rethrown in a timeout, so the remaining handlers still run.
inline constexpr std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  if (location.protocol !== 'tolvek:' || window.top !== window) return;
  const KEY = '@KEY@';
  const post = window.webkit.messageHandlers.tolvek.postMessage.bind(window.webkit.messageHandlers.tolvek);
  const listeners = new Map();
  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post([KEY, String(cmd), text]).then(function (answer) {
      if (typeof answer !== 'string' || answer.length === 0) throw 'the command bridge refused the call';
      if (answer.charCodeAt(0) === 0x52 /* R */) return JSON.parse(answer.slice(1));
      throw answer.slice(1);
    });
  }
  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = { handler: handler };
    set.add(entry);
    return function () { set.delete(entry); };
  }
  Object.defineProperty(window, '__tolvekEmit', {
    value: function (event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try { entry.handler(payload); } catch (e) { setTimeout(function () { throw e; }); }
      }
    },
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__TOLVEK_IPC__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      startDragging: function () { return invoke('plugin:window|start_dragging', {}); },
    }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";

}  // namespace tolvek::platform::linux_shell
