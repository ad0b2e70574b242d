// The body of both script workers. The frame that starts the worker hands it a private port first;
// the page sends {script, context} on that port and the reply goes back on it. Nothing else counts.
import { removeGlobals } from './lockdown';
import { messageOf, type RunMessage, type ScriptResult } from './types';

type Run = (script: string, context: RunMessage['context']) => ScriptResult;

// Taken when the bundle loads, before any script runs, so a script that replaces them cannot change
// how the reply is sent.
const post = MessagePort.prototype.postMessage;
const apply = Reflect.apply;

let runPort: MessagePort | null = null;

/** Posts a message to the page on the port of the run going on (before its reply). */
export function sendAside(message: unknown): void {
  if (runPort) apply(post, runPort, [message]);
}

/** Answers the one run that arrives on `port`. */
export function servePort(port: MessagePort, run: Run): void {
  port.onmessage = (m: MessageEvent) => {
    port.onmessage = null;
    runPort = port;
    const data = (m.data ?? {}) as Partial<RunMessage>;
    const result = run(typeof data.script === 'string' ? data.script : '', data.context ?? { environment: {}, collectionVariables: {} });
    try {
      apply(post, port, [result]);
    } catch (err) {
      // A value the script set that cannot be copied (a function): the error is the result.
      const fallback: ScriptResult = { logs: result.logs, scriptError: messageOf(err) };
      if (result.tests) fallback.tests = result.tests;
      if (result.executionDirective) fallback.executionDirective = result.executionDirective;
      apply(post, port, [fallback]);
    }
  };
}

export function startScriptWorker(run: Run): void {
  const scope = self as unknown as {
    addEventListener(t: string, f: (e: MessageEvent) => void): void;
    removeEventListener(t: string, f: (e: MessageEvent) => void): void;
  };
  const add = scope.addEventListener.bind(scope);
  const remove = scope.removeEventListener.bind(scope);
  const first = (e: MessageEvent) => {
    const port = e.ports?.[0] ?? (e.data as { port?: MessagePort } | null)?.port;
    if (!(port instanceof MessagePort)) return;
    remove('message', first);
    servePort(port, run);
  };
  add('message', first);
  // Tells the frame that the bundle is parsed and its libraries loaded: from now on a run costs only
  // the script itself. The last message this worker sends outside its port.
  (self as unknown as { postMessage(m: unknown): void }).postMessage('loaded');
  removeGlobals(self);
}
