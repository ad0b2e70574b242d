import type { Middleware } from '@reduxjs/toolkit';

// A slot for the send feature's responsiveness probes: the store cannot import a feature, so the
// feature registers its middleware here at start-up.
let probe: Middleware | null = null;

export function registerActionProbe(next: Middleware | null): void {
  probe = next;
}

export const actionProbeMiddleware: Middleware = (api) => {
  let bound: { for: Middleware; run: (next: (a: unknown) => unknown) => (a: unknown) => unknown } | null = null;
  return (next) => (action) => {
    if (!probe) return next(action);
    if (bound?.for !== probe) bound = { for: probe, run: probe(api) as never };
    return bound.run(next)(action);
  };
};
