import { describe, expect, it } from 'vitest';
import { removeGlobals } from './lockdown';

/** An object that counts how often a descriptor or value of its own is asked for. */
function watched(target: object) {
  let reads = 0;
  const proxy = new Proxy(target, {
    getOwnPropertyDescriptor(t, name) {
      reads++;
      return Reflect.getOwnPropertyDescriptor(t, name);
    },
    get(t, name, receiver) {
      reads++;
      return Reflect.get(t, name, receiver);
    },
  });
  return { proxy, reads: () => reads };
}

describe('removeGlobals', () => {
  it('takes the names off the object and every prototype up to Object.prototype', () => {
    const base = { fetch: () => 1, keep: 1 };
    const mid = Object.create(base) as Record<string, unknown>;
    mid.fetch = () => 2;
    const scope = Object.create(mid) as Record<string, unknown>;
    scope.fetch = () => 3;
    scope.Worker = class {};
    removeGlobals(scope, ['fetch', 'Worker']);
    expect('fetch' in scope).toBe(false);
    expect('Worker' in scope).toBe(false);
    expect(scope.keep).toBe(1);
  });

  it('empties a name that cannot be deleted but can be written, and leaves a read-only one', () => {
    const scope: Record<string, unknown> = {};
    Object.defineProperty(scope, 'fetch', { value: () => 1, writable: true, configurable: false });
    Object.defineProperty(scope, 'caches', { value: 'kept', writable: false, configurable: false });
    removeGlobals(scope, ['fetch', 'caches']);
    expect(Object.getOwnPropertyDescriptor(scope, 'fetch')).toMatchObject({ value: undefined, configurable: false });
    expect(scope.caches).toBe('kept');
  });

  it('never asks for a property it can delete', () => {
    const { proxy, reads } = watched({ fetch: () => 1, XMLHttpRequest: class {}, other: 1 });
    removeGlobals(proxy, ['fetch', 'XMLHttpRequest', 'WebSocket']);
    expect(reads()).toBe(0);
    expect(Object.keys(proxy)).toEqual(['other']);
  });

  it('leaves Object.prototype alone', () => {
    const scope = {};
    removeGlobals(scope, ['toString']);
    expect(typeof ({} as { toString: unknown }).toString).toBe('function');
  });
});
