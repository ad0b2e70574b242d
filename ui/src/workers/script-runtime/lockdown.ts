// Defence in depth inside a script worker: the page's policy already forbids connections; these
// names are also taken off the global object and its prototypes before any user script runs.
export const REMOVED_GLOBALS = [
  'fetch',
  'XMLHttpRequest',
  'WebSocket',
  'EventSource',
  'importScripts',
  'Worker',
  'indexedDB',
  'caches',
  'BroadcastChannel',
  'postMessage',
  'onmessage',
] as const;

export function removeGlobals(scope: object, names: readonly string[] = REMOVED_GLOBALS): void {
  for (const name of names) {
    for (let o: object | null = scope; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
      const d = Object.getOwnPropertyDescriptor(o, name);
      if (!d) continue;
      if (d.configurable) delete (o as Record<string, unknown>)[name];
      else if (d.writable) (o as Record<string, unknown>)[name] = undefined;
    }
  }
}
