// chai, evaluated on the first call (a build plugin makes this module; see vite.config.ts).
declare module 'virtual:lazy-chai' {
  import type { AssertionError, expect } from 'chai';
  export function loadChai(): { expect: typeof expect; AssertionError: typeof AssertionError };
}
