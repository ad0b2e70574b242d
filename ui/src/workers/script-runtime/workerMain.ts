// The body of both script workers. Either the frame that starts the worker hands it a private port
// first, and the page sends {script, context} on that port and the reply goes back on it; or the
// frame relays the page's {script, context} itself, and the reply goes back to the frame, which
// hands it to the page. Nothing else counts.
import { removeGlobals } from './lockdown';
import { messageOf, type RunMessage, type ScriptResult } from './types';

type Run = (script: string, context: RunMessage['context']) => ScriptResult;
type Send = (message: unknown) => void;

// Taken when the bundle loads, before any script runs, so a script that replaces them cannot change
// how the reply is sent.
const post = MessagePort.prototype.postMessage;
const apply = Reflect.apply;

let runSend: Send | null = null;

/** Posts a message to the page on the way of the run going on (before its reply). */
export function sendAside(message: unknown): void {
  if (runSend) runSend(message);
}

function answer(data: unknown, send: Send, run: Run): void {
  runSend = send;
  const message = (data ?? {}) as Partial<RunMessage>;
  const result = run(typeof message.script === 'string' ? message.script : '', message.context ?? { environment: {}, collectionVariables: {} });
  try {
    send(result);
  } catch (err) {
    // A value the script set that cannot be copied (a function): the error is the result.
    const fallback: ScriptResult = { logs: result.logs, scriptError: messageOf(err) };
    if (result.tests) fallback.tests = result.tests;
    if (result.executionDirective) fallback.executionDirective = result.executionDirective;
    send(fallback);
  }
}

/** Answers the one run that arrives on `port`. */
export function servePort(port: MessagePort, run: Run): void {
  port.onmessage = (m: MessageEvent) => {
    port.onmessage = null;
    answer(m.data, (message) => apply(post, port, [message]), run);
  };
}

export function startScriptWorker(run: Run): void {
  const scope = self as unknown as {
    addEventListener(t: string, f: (e: MessageEvent) => void): void;
    removeEventListener(t: string, f: (e: MessageEvent) => void): void;
    postMessage(m: unknown): void;
  };
  const add = scope.addEventListener.bind(scope);
  const remove = scope.removeEventListener.bind(scope);
  const toFrame = scope.postMessage.bind(scope);
  const first = (e: MessageEvent) => {
    remove('message', first);
    const port = e.ports?.[0] ?? (e.data as { port?: MessagePort } | null)?.port;
    if (port instanceof MessagePort) servePort(port, run);
    // Relayed by the frame: this message is the run.
    else answer(e.data, toFrame, run);
  };
  add('message', first);
  // Tells the frame that the bundle is parsed and its libraries loaded: from now on a run costs only
  // the script itself. Besides it, this worker speaks to the frame only when the frame relays its run.
  toFrame('loaded');
  removeGlobals(self);
}
