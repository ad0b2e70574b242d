import type { RunStopController } from '../types';

export interface StopController extends RunStopController {
  /** Runs `fn` once when stop is called (at once when already stopped); returns the unsubscribe. */
  onStop(fn: () => void): () => void;
}

export function createStopController(): StopController {
  let stopped = false;
  const listeners = new Set<() => void>();
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      for (const fn of [...listeners]) fn();
      listeners.clear();
    },
    isStopped: () => stopped,
    reset() {
      stopped = false;
    },
    onStop(fn) {
      if (stopped) {
        fn();
        return () => undefined;
      }
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}
