// Name → value maps of a script context, read and written by own keys only.
const own = Object.prototype.hasOwnProperty;

export function readEntry(map: Record<string, unknown> | null | undefined, name: unknown): unknown {
  if (!map) return undefined;
  const key = String(name);
  return own.call(map, key) ? map[key] : undefined;
}

export function writeEntry(map: Record<string, unknown>, name: unknown, value: unknown): void {
  // defineProperty, so that a name such as "__proto__" is stored as a plain entry.
  Object.defineProperty(map, String(name), { value, writable: true, enumerable: true, configurable: true });
}

export function copyEntries(from: Record<string, unknown> | null | undefined, to: Record<string, unknown>): void {
  if (!from) return;
  for (const key of Object.keys(from)) writeEntry(to, key, from[key]);
}
