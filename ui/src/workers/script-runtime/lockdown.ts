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
      // Deleted without asking for it first: the engine builds a constructor of the global object
      // (with its prototypes) when its value or descriptor is first asked for, a delete does not.
      // A name that is not there deletes too.
      if (Reflect.deleteProperty(o, name)) continue;
      // Not configurable: emptied where it can be written, else left.
      if (Object.getOwnPropertyDescriptor(o, name)?.writable) (o as Record<string, unknown>)[name] = undefined;
    }
  }
}
