// One native send with the page's own time limit, normalised to the response the views read.
import type { NormalizedResponse } from '../responseTypes';

export const RENDERER_ERROR = 'An unknown error occurred in the renderer process.';

export interface SendBridge {
  sendRequest(payload: unknown): Promise<unknown>;
  cancelRequest(requestId: string): Promise<unknown>;
}

export function failureResponse(message: string, statusText: 'Error' | 'Timeout' = 'Error', time = 0, cause?: string): NormalizedResponse {
  const body: { message: string; cause?: string } = { message };
  if (cause !== undefined) body.cause = cause;
  return { status: 0, statusText, time, size: 0, headers: {}, body };
}

function errorMessage(err: unknown): string {
  if (typeof err === 'string') return err || RENDERER_ERROR;
  if (err && typeof err === 'object' && typeof (err as Error).message === 'string' && (err as Error).message) return (err as Error).message;
  return RENDERER_ERROR;
}

function causeMessage(err: unknown): string | undefined {
  const cause = err && typeof err === 'object' ? (err as { cause?: unknown }).cause : undefined;
  if (cause === undefined || cause === null) return undefined;
  if (typeof cause === 'string') return cause;
  const m = (cause as Error).message;
  return typeof m === 'string' ? m : undefined;
}

/** The engine's answer as a normalised response: `ok` false becomes a status-0 failure. */
export function normalizeEngineResult(result: unknown): NormalizedResponse {
  const r = result as { ok?: unknown; error?: unknown; cause?: unknown } | null;
  if (!r || typeof r !== 'object') return failureResponse(RENDERER_ERROR);
  // The engine's `cause` names the failure's class ("dns: …", "ssl: …"), read by the runner's categories.
  if (r.ok === false)
    return failureResponse(typeof r.error === 'string' && r.error ? r.error : RENDERER_ERROR, 'Error', 0, typeof r.cause === 'string' && r.cause ? r.cause : undefined);
  return result as NormalizedResponse;
}

export async function sendWithTimeout(bridge: SendBridge, payload: unknown, limit: number, requestId: string): Promise<NormalizedResponse> {
  // The bridge is called in this turn, so the native send starts before anything else queued.
  let sent: Promise<unknown>;
  try {
    sent = Promise.resolve(bridge.sendRequest(payload));
  } catch (err) {
    sent = Promise.reject(err);
  }
  const call = sent.then(normalizeEngineResult, (err) => failureResponse(errorMessage(err), 'Error', 0, causeMessage(err)));
  if (!(limit > 0)) return call;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<NormalizedResponse>((resolve) => {
    timer = setTimeout(() => {
      Promise.resolve()
        .then(() => bridge.cancelRequest(requestId))
        .catch(() => undefined);
      resolve(failureResponse(`Request timed out after ${limit} ms`, 'Timeout', limit));
    }, limit);
  });
  try {
    return await Promise.race([call, timeout]);
  } finally {
    clearTimeout(timer);
  }
}
