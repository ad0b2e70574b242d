/*
 * Holds the script that the main view runs at document start to give the page its command bridge,
 * and the helper that fills in this launch's values. For each call the script picks a route: small
 * argument texts go as a script message tagged with the key, and larger ones as a POST to the app
 * scheme with the key in a header. Replies are decoded by their leading tag or by the
 * Tolvek-Answer header. Large answers arrive as separate scripts calling __tolvekPart and
 * __tolvekAnswer, and their delivery id matches them to the waiting promise whichever arrives
 * first. Events from native code reach handlers registered through listen by way of __tolvekEmit.
 */
#pragma once
// The page-side half of the command bridge, injected at document start into the
// main window's top frame only. "@KEY@" is replaced by the per-launch key, "@LARGE@" by
// the size above which texts go through the app scheme.
#include <string>
#include <string_view>

#include "bridge/ipc_gate.h"

namespace tolvek::bridge {

// The script returns at once unless the document is on the tolvek: scheme and is the top window,
// so other frames get no API. Its globals are non-writable and non-configurable, so later page
// code cannot replace them. In restore, each place is a path of keys and indices from the root.
// For example, places [["a",0]] with strings ["xyz"] sets value.a[0] to "xyz", and only if that
// slot held null. In fromParts, a number entry repeats an earlier string, so a list ending
// ["text", 0] yields the strings ["text","text"].
inline constexpr std::string_view kPageScript = R"JS((function () {
  'use strict';
  if (location.protocol !== 'tolvek:' || window.top !== window) return;
  const KEY = '@KEY@';
  const LARGE = @LARGE@;
  const REFUSED = 'the command bridge refused the call';
  const post = window.webkit.messageHandlers.tolvek.postMessage.bind(window.webkit.messageHandlers.tolvek);
  // Taken now, before any page script could wrap it and see the key.
  const schemeFetch = window.fetch.bind(window);
  const encoder = new TextEncoder();
  const NON_ASCII = /[^\x00-\x7f]/;
  const listeners = new Map();
  // Large texts go through the app scheme: the engine hands the body over as bytes, where a
  // script message would be turned into a script value on the native main thread.
  function viaScheme(path, body) {
    // Objects without a prototype, so that no getter the page put on Object.prototype is
    // consulted while the request is built.
    const headers = { __proto__: null, 'Tolvek-Key': KEY, 'Content-Type': 'application/json' };
    // Plain ASCII goes as it is; other text as bytes, since the engine would convert such a
    // string again on the native main thread.
    const bytes = NON_ASCII.test(body) ? encoder.encode(body) : body;
    const init = { __proto__: null, method: 'POST', headers: headers, body: bytes, cache: 'no-store' };
    return schemeFetch('tolvek://localhost' + path, init).then(function (res) {
      const outcome = res.headers.get('Tolvek-Answer');
      if (outcome !== 'resolved' && outcome !== 'rejected' && outcome !== 'delivered') throw REFUSED;
      return res.text().then(function (text) {
        if (outcome === 'resolved') return JSON.parse(text);
        if (outcome === 'delivered') return delivery(text);
        throw text;
      });
    }, function () {
      throw REFUSED;
    });
  }
  // Large answers arrive as scripts of their own, in pieces (no script value made on the
  // native main thread); the reply names them, and either may come first.
  const delivered = new Map();
  const awaiting = new Map();
  const INCOMPLETE = 'the answer arrived incomplete';
  // Long strings come apart from their document, which holds null at their places (a list of
  // keys and indices each); they are put back there, never parsed as JSON.
  function restore(value, places, strings) {
    if (strings.length !== places.length) throw INCOMPLETE;
    for (let i = 0; i < places.length; i++) {
      const path = places[i];
      if (path.length === 0) {
        value = strings[i];
        continue;
      }
      let at = value;
      for (let j = 0; j < path.length - 1; j++) at = at[path[j]];
      if (at === null || typeof at !== 'object' || at[path[path.length - 1]] !== null) throw INCOMPLETE;
      at[path[path.length - 1]] = strings[i];
    }
    return value;
  }
  function settle(entry, got) {
    if (got.resolved) {
      try {
        const value = JSON.parse(got.text);
        entry.resolve(got.places ? restore(value, got.places, got.strings) : value);
      } catch (e) {
        entry.reject(String(e && e.message ? e.message : e));
      }
    } else {
      entry.reject(got.text);
    }
  }
  function delivery(id) {
    const got = delivered.get(id);
    if (got) {
      delivered.delete(id);
      return new Promise(function (resolve, reject) { settle({ resolve: resolve, reject: reject }, got); });
    }
    return new Promise(function (resolve, reject) { awaiting.set(id, { resolve: resolve, reject: reject }); });
  }
  const pieces = new Map();
  const lifted = new Map();
  Object.defineProperty(window, '__tolvekPart', {
    value: function (id, piece, end) {
      let got = lifted.get(id);
      if (!got) lifted.set(id, (got = { strings: [], open: [] }));
      got.open.push(piece);
      if (!end) return;
      got.strings.push(got.open.length === 1 ? got.open[0] : got.open.join(''));
      got.open = [];
    },
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__tolvekAnswer', {
    value: function (id, resolved, piece, last, places) {
      let parts = pieces.get(id);
      if (!parts) pieces.set(id, (parts = []));
      parts.push(piece);
      if (!last) return;
      pieces.delete(id);
      const got = { resolved: resolved, text: parts.length === 1 ? parts[0] : parts.join(''), places: null, strings: null };
      const apart = lifted.get(id);
      lifted.delete(id);
      if (places) {
        got.places = places;
        got.strings = apart && apart.open.length === 0 ? apart.strings : [];
      }
      const entry = awaiting.get(id);
      if (entry) {
        awaiting.delete(id);
        settle(entry, got);
      } else {
        // Its reply is still on the way; an answer that nobody claims goes after a minute.
        delivered.set(id, got);
        setTimeout(function () { delivered.delete(id); }, 60000);
      }
    },
    writable: false, configurable: false, enumerable: false,
  });
  // An answer with long ASCII strings: ["L" + its document, their places, the strings], a repeated
  // string given as the index of its first place.
  function fromParts(answer) {
    const strings = [];
    for (let i = 2; i < answer.length; i++) {
      const s = answer[i];
      if (typeof s === 'number') {
        if (!(s >= 0 && s < strings.length)) throw INCOMPLETE;
        strings.push(strings[s]);
      } else if (typeof s === 'string') strings.push(s);
      else throw INCOMPLETE;
    }
    if (typeof answer[1] !== 'string') throw INCOMPLETE;
    return restore(JSON.parse(answer[0].slice(1)), JSON.parse(answer[1]), strings);
  }
  function viaMessage(cmd, text) {
    return post([KEY, cmd, text]).then(function (answer) {
      if (Array.isArray(answer) && answer.length >= 2 && typeof answer[0] === 'string' && answer[0].charCodeAt(0) === 0x4c /* L */)
        return fromParts(answer);
      if (typeof answer !== 'string' || answer.length === 0) throw REFUSED;
      const tag = answer.charCodeAt(0);
      if (tag === 0x52 /* R */) return JSON.parse(answer.slice(1));
      if (tag === 0x44 /* D: a large answer, delivered on its own */) return delivery(answer.slice(1));
      throw answer.slice(1);
    });
  }
  // `options.via` ("message" or "scheme") overrides the choice by size.
  function invoke(cmd, args, options) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    try {
      const name = String(cmd);
      const via = options && options.via;
      if (via === 'scheme' || (via !== 'message' && typeof text === 'string' && text.length > LARGE))
        return viaScheme('/ipc/' + encodeURIComponent(name), text);
      return viaMessage(name, text);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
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

// The script as this launch runs it.
inline std::string page_script(std::string_view key) {
  // Each call builds a fresh copy; the constant itself keeps its placeholders.
  std::string script(kPageScript);
  // Only the first "@KEY@" is replaced (5 is its length), and it sits inside single quotes in the
  // script. The key is inserted as is, so it must hold no quote or backslash for that literal to
  // stay intact.
  script.replace(script.find("@KEY@"), 5, key);
  // 7 is the length of "@LARGE@". The number is the same ipc::kLargeText the native responders
  // compare against, so the page switches to the scheme at the threshold where native answers
  // switch to scripts of their own.
  script.replace(script.find("@LARGE@"), 7, std::to_string(ipc::kLargeText));
  return script;
}

}  // namespace tolvek::bridge
