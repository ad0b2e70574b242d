// The script sandbox frame. It runs in an opaque origin (no storage, no bridge) and only starts and
// ends workers for the page; scripts and results travel on each worker's private port.
(function () {
  'use strict';
  var parentWindow = window.parent;
  var urls = Object.create(null);
  var workers = new Map();
  var nextId = 1;
  function send(message, transfer) {
    message.tolvekSandbox = 1;
    parentWindow.postMessage(message, '*', transfer || []);
  }
  function spawn(kind) {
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
    var channel = new MessageChannel();
    var handed = false;
    worker.onerror = function (event) {
      event.preventDefault();
      end(id);
      if (handed) send({ type: 'error', id: id, message: String(event.message || '') });
      else send({ type: 'spawn-failed', kind: kind });
    };
    workers.set(id, worker);
    try {
      worker.postMessage({ port: channel.port2 }, [channel.port2]);
    } catch (e) {
      end(id);
      send({ type: 'spawn-failed', kind: kind });
      return;
    }
    // Handed to the page once the worker has loaded its bundle; the worker says so once, then never
    // speaks to the frame again.
    worker.onmessage = function (event) {
      worker.onmessage = null;
      if (event.data !== 'loaded' || !workers.has(id)) return;
      handed = true;
      send({ type: 'spare', kind: kind, id: id }, [channel.port1]);
    };
  }
  function end(id) {
    var worker = workers.get(id);
    if (!worker) return;
    workers.delete(id);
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
      spawn(m.kind);
    } else if (m.type === 'end' && typeof m.id === 'number') {
      end(m.id);
    }
  });
  send({ type: 'ready', workers: typeof Worker === 'function' && typeof MessageChannel === 'function' });
})();
