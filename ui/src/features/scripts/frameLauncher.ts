// Workers started inside one hidden sandboxed frame (no allow-same-origin: an opaque origin without
// storage, cookies or the bridge). The page hands the frame the worker bundles once; the frame
// keeps started workers of each bundle ready and relays each one's run and reply by its id (a
// private port per worker cost the web process about a millisecond of each worker's start). Each
// worker serves one run and is then terminated; the next one is already starting.
import preRequestWorkerUrl from '../../workers/preRequest.worker.ts?worker&url';
import testScriptWorkerUrl from '../../workers/testScript.worker.ts?worker&url';
import schemaTestScriptWorkerUrl from '../../workers/script-runtime/schemaTestScript.worker.ts?worker&url';
import { WORKER_BUNDLES, type ScriptKind, type WorkerBundle } from '../../workers/script-runtime/types';
import type { Acquired, PortLike, ScriptLauncher, WorkerLease } from './launcher';

const KINDS = WORKER_BUNDLES;
const BUNDLE_URLS: Record<WorkerBundle, string> = {
  preRequest: preRequestWorkerUrl,
  testScript: testScriptWorkerUrl,
  testScriptSchema: schemaTestScriptWorkerUrl,
};
const byBundle = <T>(make: () => T): Record<WorkerBundle, T> => ({ preRequest: make(), testScript: make(), testScriptSchema: make() });
// How long a run waits for the frame or a worker to come up before it counts as a start failure.
const START_LIMIT_MS = 10_000;

interface Spare {
  id: number;
  /** The worker's private port; none when the frame relays the run. */
  port: MessagePort | null;
}

type FrameMessage =
  | { type: 'ready'; workers: boolean }
  | { type: 'spare'; kind: WorkerBundle; id: number; relay?: boolean }
  | { type: 'reply'; id: number; data: unknown }
  | { type: 'spawn-failed'; kind: WorkerBundle }
  | { type: 'error'; id: number; message: string };

export class FrameLauncher implements ScriptLauncher {
  private frame: HTMLIFrameElement | null = null;
  private ready: Promise<boolean> | null = null;
  private noWorkers = false;
  private readonly spares = byBundle<Spare[]>(() => []);
  private readonly waiting = byBundle<((s: Spare | null) => void)[]>(() => []);
  private readonly asked = byBundle(() => 0);
  private readonly errorHandlers = new Map<number, (message: string) => void>();
  // Relayed workers whose run is going on: id → where the worker's messages go.
  private readonly replyHandlers = new Map<number, (data: unknown) => void>();
  private readonly depth: Record<WorkerBundle, number>;
  // The schema worker is kept ready only once a script has needed one.
  private schemaUsed = false;

  constructor(private readonly sparesPerKind = 1) {
    this.depth = { preRequest: sparesPerKind, testScript: sparesPerKind, testScriptSchema: 0 };
  }

  /** How many workers of a bundle an idle window keeps ready. */
  private idleDepth(bundle: WorkerBundle): number {
    return bundle === 'testScriptSchema' && !this.schemaUsed ? 0 : this.sparesPerKind;
  }

  private post(message: unknown): void {
    this.frame?.contentWindow?.postMessage(message, '*');
  }

  private start(): Promise<boolean> {
    if (this.ready) return this.ready;
    this.ready = (async () => {
      if (typeof document === 'undefined' || typeof MessageChannel === 'undefined') return false;
      const bundles = await Promise.all(
        KINDS.map(async (kind) => {
          const res = await fetch(BUNDLE_URLS[kind]);
          if (!res.ok) throw new Error(`worker bundle ${kind}: ${res.status}`);
          return [kind, new Blob([await res.text()], { type: 'text/javascript' })] as const;
        }),
      );
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.setAttribute('aria-hidden', 'true');
      frame.tabIndex = -1;
      frame.title = 'Script sandbox';
      frame.style.display = 'none';
      frame.src = new URL('sandbox.html', document.baseURI).href;
      this.frame = frame;
      const workers = await new Promise<boolean>((resolve) => {
        const timer = setTimeout(() => resolve(false), START_LIMIT_MS);
        window.addEventListener('message', (event) => {
          // Only the frame's own messages; its origin is opaque, so the source is what identifies it.
          if (event.source === null || event.source !== frame.contentWindow) return;
          const m = event.data as FrameMessage & { tolvekSandbox?: number };
          if (!m || m.tolvekSandbox !== 1) return;
          if (m.type === 'ready') {
            clearTimeout(timer);
            this.noWorkers = m.workers !== true;
            resolve(m.workers === true);
          } else this.onFrameMessage(m, event.ports);
        });
        document.body.appendChild(frame);
      });
      if (!workers) return false;
      this.post({ type: 'bundles', bundles: Object.fromEntries(bundles) });
      return true;
    })().catch(() => false);
    const mine = this.ready;
    void mine.then((ok) => {
      // A frame that never came up is dropped, so the next run tries again; a frame without workers stays.
      if (ok || this.noWorkers || this.ready !== mine) return;
      this.frame?.remove();
      this.frame = null;
      this.ready = null;
    });
    return mine;
  }

  private onFrameMessage(m: FrameMessage, ports: readonly MessagePort[]): void {
    if (m.type === 'spare' && KINDS.includes(m.kind) && typeof m.id === 'number' && (ports[0] || m.relay === true)) {
      this.asked[m.kind] = Math.max(0, this.asked[m.kind] - 1);
      const spare: Spare = { id: m.id, port: m.relay === true ? null : ports[0]! };
      const next = this.waiting[m.kind].shift();
      if (next) next(spare);
      else if (this.spares[m.kind].length >= this.depth[m.kind]) {
        // Asked for before the depth went down (a collection run ended): not kept.
        spare.port?.close();
        this.post({ type: 'end', id: spare.id });
      } else this.spares[m.kind].push(spare);
    } else if (m.type === 'reply' && typeof m.id === 'number') {
      this.replyHandlers.get(m.id)?.(m.data);
    } else if (m.type === 'spawn-failed' && KINDS.includes(m.kind)) {
      this.asked[m.kind] = Math.max(0, this.asked[m.kind] - 1);
      this.waiting[m.kind].shift()?.(null);
    } else if (m.type === 'error' && typeof m.id === 'number') {
      const handler = this.errorHandlers.get(m.id);
      if (handler) {
        this.errorHandlers.delete(m.id);
        handler(typeof m.message === 'string' ? m.message : '');
        return;
      }
      // A worker that failed before its run: drop it.
      for (const kind of KINDS) {
        const i = this.spares[kind].findIndex((s) => s.id === m.id);
        if (i >= 0) this.spares[kind].splice(i, 1)[0]!.port?.close();
      }
    }
  }

  /** Asks the frame for workers until the kind's depth is ready or on their way. */
  private topUp(kind: WorkerBundle): void {
    while (this.spares[kind].length + this.asked[kind] < this.depth[kind] + this.waiting[kind].length) {
      this.asked[kind]++;
      this.post({ type: 'spawn', kind, relay: true });
    }
  }

  prestart(kind?: WorkerBundle | ScriptKind, depth?: number): void {
    const kinds = kind ? [kind] : KINDS;
    if (depth !== undefined) {
      for (const k of kinds) {
        const next = depth > this.sparesPerKind ? Math.floor(depth) : this.idleDepth(k);
        this.depth[k] = next;
        // Spares beyond a lowered depth are ended, so an idle window holds only the usual one.
        while (this.spares[k].length > next) {
          const extra = this.spares[k].pop()!;
          extra.port?.close();
          this.post({ type: 'end', id: extra.id });
        }
      }
    }
    void this.start().then((ok) => {
      if (!ok) return;
      for (const k of kinds) this.topUp(k);
    });
  }

  async acquire(kind: WorkerBundle): Promise<Acquired> {
    if (kind === 'testScriptSchema' && !this.schemaUsed) {
      this.schemaUsed = true;
      this.depth[kind] = Math.max(this.depth[kind], this.sparesPerKind);
    }
    if (!(await this.start())) return { ok: false, reason: this.noWorkers ? 'no-workers' : 'start-failed' };
    let spare = this.spares[kind].shift() ?? null;
    if (!spare) {
      spare = await new Promise<Spare | null>((resolve) => {
        const timer = setTimeout(() => {
          const i = this.waiting[kind].indexOf(take);
          if (i >= 0) this.waiting[kind].splice(i, 1);
          resolve(null);
        }, START_LIMIT_MS);
        const take = (s: Spare | null) => {
          clearTimeout(timer);
          resolve(s);
        };
        this.waiting[kind].push(take);
        this.topUp(kind);
      });
    }
    if (!spare) return { ok: false, reason: 'start-failed' };
    const { id } = spare;
    const port = spare.port ?? this.relayPort(id);
    let ended = false;
    const lease: WorkerLease = {
      port: port as PortLike,
      onError: (handler) => this.errorHandlers.set(id, handler),
      end: () => {
        if (ended) return;
        ended = true;
        this.errorHandlers.delete(id);
        port.onmessage = null;
        port.close();
        this.post({ type: 'end', id });
        // The next worker loads once this run is over, not during it; with a deeper pool
        // (a collection run) the others are already loaded.
        this.topUp(kind);
      },
    };
    if (spare.port) spare.port.start();
    return { ok: true, lease };
  }

  /** The run of a relayed worker, as a port: posts go through the frame, its replies come back. */
  private relayPort(id: number): PortLike {
    const port: PortLike = {
      onmessage: null,
      postMessage: (message) => this.post({ type: 'run', id, message }),
      close: () => this.replyHandlers.delete(id),
    };
    this.replyHandlers.set(id, (data) => port.onmessage?.(new MessageEvent('message', { data })));
    return port;
  }
}
