// The script sandbox frame. It runs in an opaque origin (no storage, no bridge) and only starts and
// ends workers for the page. Scripts and results travel on each worker's private port, or, for a
// worker started to be relayed, through this frame: the page's one run goes to the worker, and what
// the worker says after it has loaded goes back to the page. A relayed worker costs no channel,
// whose set-up is a good part of a fresh worker's start.
(function () {
  'use strict';
  var parentWindow = window.parent;
  var urls = Object.create(null);
  var workers = new Map();
  // Relayed workers that have been handed over: id → whether their one run has gone to them.
  var relayed = new Map();
  var nextId = 1;
  function send(message, transfer) {
    message.tolvekSandbox = 1;
    parentWindow.postMessage(message, '*', transfer || []);
  }
  function spawn(kind, relay) {
    var url = urls[kind];
    var id = nextId++;
    var worker;
    try {
      if (!url) throw new Error('no bundle');
      worker = new Worker(url, { type: 'module', name: kind });
    } catch (e) {
      send({ type: 'spawn-failed', kind: kind });
      return;
    }
    var channel = relay ? null : new MessageChannel();
    var handed = false;
    worker.onerror = function (event) {
      event.preventDefault();
      end(id);
      if (handed) send({ type: 'error', id: id, message: String(event.message || '') });
      else send({ type: 'spawn-failed', kind: kind });
    };
    workers.set(id, worker);
    if (channel) {
      try {
        worker.postMessage({ port: channel.port2 }, [channel.port2]);
      } catch (e) {
        end(id);
        send({ type: 'spawn-failed', kind: kind });
        return;
      }
    }
    // Handed to the page once the worker has loaded its bundle; the worker says so once, then speaks
    // to the frame again only with what a relayed run sends back.
    worker.onmessage = function (event) {
      worker.onmessage = null;
      if (event.data !== 'loaded' || !workers.has(id)) return;
      handed = true;
      if (!channel) {
        relayed.set(id, false);
        worker.onmessage = function (e) {
          if (workers.has(id)) send({ type: 'reply', id: id, data: e.data });
        };
        send({ type: 'spare', kind: kind, id: id, relay: true });
      } else send({ type: 'spare', kind: kind, id: id }, [channel.port1]);
    };
  }
  function end(id) {
    var worker = workers.get(id);
    if (!worker) return;
    workers.delete(id);
    relayed.delete(id);
    worker.onerror = null;
    worker.onmessage = null;
    worker.terminate();
  }
  window.addEventListener('message', function (event) {
    if (event.source !== parentWindow) return;
    var m = event.data;
    if (!m || typeof m !== 'object') return;
    if (m.type === 'bundles' && m.bundles) {
      for (var kind in m.bundles) {
        if (urls[kind] || !(m.bundles[kind] instanceof Blob)) continue;
        urls[kind] = URL.createObjectURL(m.bundles[kind]);
      }
    } else if (m.type === 'spawn' && typeof m.kind === 'string') {
      spawn(m.kind, m.relay === true);
    } else if (m.type === 'run' && relayed.get(m.id) === false) {
      relayed.set(m.id, true);
      try {
        workers.get(m.id).postMessage(m.message);
      } catch (e) {
        end(m.id);
        send({ type: 'error', id: m.id, message: String((e && e.message) || '') });
      }
    } else if (m.type === 'end' && typeof m.id === 'number') {
      end(m.id);
    }
  });
  send({ type: 'ready', workers: typeof Worker === 'function' && typeof MessageChannel === 'function' });
})();
