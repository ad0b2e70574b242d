// How the runners reach a fresh worker: a started worker of one kind, its private port, and a way to
// end it. The real one lives in a sandboxed frame; tests plug in their own.
import type { ScriptKind, WorkerBundle } from '../../workers/script-runtime/types';

export interface PortLike {
  postMessage(message: unknown): void;
  onmessage: ((e: MessageEvent) => void) | null;
  close(): void;
}

export interface WorkerLease {
  port: PortLike;
  /** Called once with the message of the worker's error event. */
  onError(handler: (message: string) => void): void;
  /** Terminates the worker; its port is closed. */
  end(): void;
}

export type Acquired = { ok: true; lease: WorkerLease } | { ok: false; reason: 'no-workers' | 'start-failed' };

export interface ScriptLauncher {
  /** A started worker of this bundle that has served no run. */
  acquire(bundle: WorkerBundle): Promise<Acquired>;
  /**
   * Starts workers of this bundle ahead of need (bundle parsed, libraries loaded). `depth` sets how
   * many are kept ready from now on (a collection run asks for more, then for the usual one again).
   * A kind stands for its everyday bundle.
   */
  prestart?(bundle?: WorkerBundle | ScriptKind, depth?: number): void;
}
