// One subscription panel's session: its state, its messages, and the native session behind it.

export type SubscriptionState = 'idle' | 'connecting' | 'connected' | 'disconnected' | 'error';

export interface SubscriptionMessage {
  id: number;
  timestamp: string;
  type: 'data' | 'error' | 'complete';
  payload: unknown;
}

export interface SubscriptionBridge {
  graphqlSubscribe(args: unknown): Promise<unknown>;
  graphqlUnsubscribe(requestId: string): Promise<unknown>;
  onGraphQLSubscriptionMessage(handler: (payload: unknown) => void): (() => void) | Promise<() => void>;
}

export interface SubscribeInput {
  requestId: string;
  /** The endpoint's final http(s) URL; the WebSocket URL is derived from it. */
  url: string;
  query: string;
  variables: string;
  operationName?: string;
  headers?: Record<string, string>;
}

export const INVALID_VARIABLES = 'Invalid JSON in variables';

/** "http…" becomes "ws…", so https becomes wss. */
export const webSocketUrl = (url: string) => url.replace(/^http/i, 'ws');

/** Handshake headers the WebSocket client writes itself. */
export function handshakeHeaders(headers: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers)) {
    const n = name.toLowerCase();
    if (n === 'host' || n === 'connection' || n === 'upgrade' || n === 'content-length' || n.startsWith('sec-websocket-')) continue;
    out[name] = value;
  }
  return out;
}

// One formatter for every message: toLocaleTimeString builds a new one per call, which costs more
// than the rest of a message's handling together.
let timeFormat: Intl.DateTimeFormat | null = null;
const localTime = () => (timeFormat ??= new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' })).format(Date.now());

export class SubscriptionSession {
  state: SubscriptionState = 'idle';
  /** Oldest first; the panel shows them newest first. */
  messages: SubscriptionMessage[] = [];
  dataCount = 0;
  private counter = 0;
  private unlisten: (() => void) | null = null;
  private generation = 0;
  private activeId: string | null = null;
  /** The subscribe call on its way: a stop waits for it, or the session it starts would live on. */
  private pending: Promise<unknown> = Promise.resolve();
  private listeners = new Set<() => void>();
  private scheduled = false;

  constructor(
    private bridge: SubscriptionBridge,
    private schedule: (fn: () => void) => void = (fn) => setTimeout(fn, 0),
  ) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Many messages a frame cost one repaint. */
  private changed() {
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      for (const l of [...this.listeners]) l();
    });
  }

  private push(type: SubscriptionMessage['type'], payload: unknown) {
    this.messages.push({ id: ++this.counter, timestamp: localTime(), type, payload });
    if (type === 'data') this.dataCount++;
  }

  private detach() {
    this.generation++;
    const un = this.unlisten;
    this.unlisten = null;
    un?.();
  }

  private fail(message: string) {
    this.detach();
    this.state = 'error';
    this.push('error', { message });
    this.changed();
  }

  async start(input: SubscribeInput): Promise<void> {
    this.detach();
    const gen = this.generation;
    this.state = 'connecting';
    this.messages = [];
    this.dataCount = 0;
    this.activeId = input.requestId;
    this.changed();

    let variables: unknown;
    if (input.variables.trim()) {
      try {
        variables = JSON.parse(input.variables);
      } catch {
        this.fail(INVALID_VARIABLES);
        return;
      }
    }
    const onMessage = (raw: unknown) => {
      if (gen !== this.generation) return;
      const m = raw as { requestId?: unknown; type?: unknown; payload?: unknown } | null;
      if (!m || m.requestId !== input.requestId) return;
      if (m.type === 'next') {
        this.state = 'connected';
        this.push('data', m.payload);
      } else if (m.type === 'error') {
        this.state = 'error';
        this.push('error', m.payload);
      } else if (m.type === 'complete') {
        this.state = 'disconnected';
        this.push('complete', m.payload);
      } else return;
      this.changed();
    };
    try {
      const un = await this.bridge.onGraphQLSubscriptionMessage(onMessage);
      if (gen !== this.generation) {
        un();
        return;
      }
      this.unlisten = un;
    } catch (err) {
      this.fail(err instanceof Error && err.message ? err.message : 'Failed to connect');
      return;
    }
    const args: Record<string, unknown> = { requestId: input.requestId, url: webSocketUrl(input.url), query: input.query };
    if (variables !== undefined) args.variables = variables;
    if (input.operationName?.trim()) args.operationName = input.operationName.trim();
    args.headers = handshakeHeaders(input.headers ?? {});
    let result: unknown;
    const call = Promise.resolve().then(() => this.bridge.graphqlSubscribe(args));
    this.pending = call.catch(() => undefined);
    try {
      result = await call;
    } catch (err) {
      if (gen === this.generation) this.fail(err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : 'Failed to connect');
      return;
    }
    if (gen !== this.generation) return;
    const r = result as { ok?: unknown; error?: unknown } | null;
    if (!r || r.ok !== true) this.fail(typeof r?.error === 'string' && r.error ? r.error : 'Failed to connect');
  }

  /** Fails the session before anything is sent (the target could not be built). */
  failBeforeStart(message: string): void {
    this.messages = [];
    this.dataCount = 0;
    this.fail(message);
  }

  stop(): void {
    const id = this.activeId;
    const running = this.state === 'connecting' || this.state === 'connected';
    this.detach();
    if (id && running) {
      void this.pending.then(() => this.bridge.graphqlUnsubscribe(id)).catch(() => undefined);
      this.state = 'disconnected';
      this.changed();
    }
  }

  clear(): void {
    this.messages = [];
    this.dataCount = 0;
    this.changed();
  }
}
