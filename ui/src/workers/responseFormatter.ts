// Typed access to the formatter worker. Calls are matched to answers by a numeric id (from 1, per page),
// so answers may come in any order. A worker error rejects every pending call and drops the worker; the
// next call starts a new one. A whole load of a stored body ends its worker once everything is answered
// (see retireIfIdle). Without worker support the same functions run in the page.
import { answerFormatterRequest, type FormatterAnswer, type FormatterRequest, type HeaderMap, type StreamAnswer } from './responseFormat';

type Pending = { resolve: (v: unknown) => void; reject: (e: Error) => void };

export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((e: MessageEvent) => void) | null;
  onerror: ((e: ErrorEvent | Event) => void) | null;
}

export type WorkerFactory = () => WorkerLike | null;

export interface FormatStream {
  push(base64: string): Promise<StreamAnswer>;
  end(): Promise<StreamAnswer>;
}

const defaultFactory: WorkerFactory = () => {
  if (typeof Worker === 'undefined') return null;
  return new Worker(new URL('./responseFormatter.worker.ts', import.meta.url), { type: 'module', name: 'responseFormatter' }) as WorkerLike;
};

export class ResponseFormatterClient {
  private nextId = 1;
  private nextStream = 1;
  private worker: WorkerLike | null = null;
  private readonly pending = new Map<number, Pending>();
  /** Streams begun and not yet ended. */
  private openStreams = 0;
  /** The worker is to end once its calls are answered (a whole load went through it). */
  private retiring = false;

  constructor(private readonly factory: WorkerFactory = defaultFactory) {}

  private ensureWorker(): WorkerLike | null {
    if (this.worker) return this.worker;
    let w: WorkerLike | null = null;
    try {
      w = this.factory();
    } catch {
      w = null;
    }
    if (!w) return null;
    w.onmessage = (e: MessageEvent<FormatterAnswer>) => {
      const answer = e.data;
      const p = this.pending.get(answer?.id);
      if (!p) return;
      this.pending.delete(answer.id);
      if (answer.error !== undefined) p.reject(new Error(answer.error));
      else p.resolve(answer.payload);
      this.retireIfIdle();
    };
    w.onerror = (e) => {
      const message = (e as ErrorEvent)?.message || 'The formatter worker failed';
      if (this.worker === w) this.worker = null;
      try {
        w?.terminate();
      } catch {
        /* already gone */
      }
      const calls = [...this.pending.values()];
      this.pending.clear();
      for (const p of calls) p.reject(new Error(message));
    };
    this.worker = w;
    return w;
  }

  private call(type: FormatterRequest['type'], fields: Omit<FormatterRequest, 'id' | 'type'>): Promise<unknown> {
    const id = this.nextId++;
    const message: FormatterRequest = { id, type, ...fields };
    const worker = this.ensureWorker();
    if (!worker) {
      const answer = answerFormatterRequest(message);
      return answer.error !== undefined ? Promise.reject(new Error(answer.error)) : Promise.resolve(answer.payload);
    }
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      try {
        worker.postMessage(message);
      } catch (err) {
        this.pending.delete(id);
        reject(err instanceof Error ? err : new Error(String(err)));
      }
    });
  }

  /**
   * Ends the worker once it has nothing left to answer after a whole load: its heap, grown and cut up by
   * a large body's slices, is given back, and the next call starts a fresh worker.
   */
  private retireIfIdle() {
    const w = this.worker;
    if (!w) {
      // Gone already (a worker error): the next worker is new anyway.
      if (this.openStreams === 0) this.retiring = false;
      return;
    }
    if (!this.retiring || this.pending.size > 0 || this.openStreams > 0) return;
    this.retiring = false;
    this.worker = null;
    try {
      w.terminate();
    } catch {
      /* already gone */
    }
  }

  format(headers: HeaderMap, body: unknown): Promise<string | null> {
    return this.call('format', { headers, body }) as Promise<string | null>;
  }

  /**
   * A stored body decoded and formatted slice by slice as it is read. Answers come in the order the slices
   * were given; `end` answers with the decoder's last characters and the rest of the document. `lines`: the
   * document's share comes as coded lines (see lineCoder).
   */
  formatStream(headers: HeaderMap, capped: boolean, lines = false): FormatStream {
    const key = `stream-${this.nextStream++}`;
    // A whole load starts on a fresh worker when the one there is idle, and its worker ends after it.
    this.retiring = true;
    this.retireIfIdle();
    this.openStreams++;
    let ended = false;
    return {
      push: (base64) => this.call('format', { headers, body: base64, stream: { key, capped, lines } }) as Promise<StreamAnswer>,
      end: () => {
        const answer = this.call('format', { headers, body: '', stream: { key, capped, end: true, lines } }) as Promise<StreamAnswer>;
        if (!ended) {
          ended = true;
          this.openStreams--;
          this.retiring = true;
          // Without a worker the answer came at once: nothing else is left to wait for.
          this.retireIfIdle();
        }
        return answer;
      },
    };
  }

  /**
   * The formatted start of a large JSON text, for the first screen while the whole text is formatted:
   * the share of `head` (the text's first characters) in the formatted text; null when the head already
   * shows the text is not JSON.
   */
  async firstScreen(headers: HeaderMap, head: string): Promise<string | null> {
    const key = `stream-${this.nextStream++}`;
    const first = this.call('format', { headers, body: head, stream: { key, text: true } }) as Promise<StreamAnswer>;
    // The stream is ended at once; its answer (the head is no whole JSON text) is not needed.
    this.call('format', { headers, body: '', stream: { key, text: true, end: true } }).catch(() => undefined);
    return (await first).formatted;
  }

  suggestions(body: unknown): Promise<string[]> {
    return this.call('suggestions', { body }) as Promise<string[]>;
  }

  jsonpath(body: unknown, path: string): Promise<string> {
    return this.call('jsonpath', { body, path }) as Promise<string>;
  }
}

let shared: ResponseFormatterClient | null = null;

/** The page's one formatter. */
export function responseFormatter(): ResponseFormatterClient {
  return (shared ??= new ResponseFormatterClient());
}
