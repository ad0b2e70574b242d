// The shared send routine: a request record in, a normalised response and the automatic headers out.
// It never throws: anything that goes wrong before the send becomes a status-0 response. The native
// send itself runs under the page's own time limit and its answer is normalised here too.
import type { Collection, Environment, Request, Variable } from '../../model/types';
import { deepCopy } from '../../model/clone';
import { cookieStringFor } from '../../model/cookieJar';
import { createConsoleLogger, type ConsoleSink } from '../console/logging';
import { normalizeMaxRedirects, type SendSettings } from './settings';
import { enabledCollectionVariables, type Composer, type ResolveOptions } from './composer';
import { cookiesByHop, setCookieTexts, type NormalizedResponse } from '../responseTypes';

// --- one native send with the page's own time limit ---------------------------------------------------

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

// --- the shared send routine -------------------------------------------------------------------------

export interface SendOptions extends ResolveOptions {
  collectionVariables?: Variable[];
}

export interface SendDeps {
  bridge: SendBridge;
  composer: Composer;
  /** Read once when the send starts. */
  settings(): SendSettings;
  /** The cookie jar's serialised form, read when the headers are built. */
  cookieJar(): unknown;
  console: ConsoleSink;
  /** Set-Cookie texts of a response (or a redirect hop) for the jar, with the URL they came from. */
  storeCookies(url: string, setCookieHeaders: string[]): void;
  /** The collection that holds the request, when the caller knows it. */
  collection?: Collection | null;
}

export interface PreparedResult {
  response: NormalizedResponse;
  autoHeaders: Record<string, string>;
  /** The request as refreshed before the send (an OAuth 2.0 refresh), when it changed. */
  refreshedRequest?: Request;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  const n = name.toLowerCase();
  return Object.keys(headers).some((k) => k.toLowerCase() === n);
}

const isThenable = <T>(value: T | Promise<T>): value is Promise<T> =>
  !!value && typeof (value as { then?: unknown }).then === 'function';

function messageOf(err: unknown): string {
  if (typeof err === 'string' && err) return err;
  if (err instanceof Error && err.message) return err.message;
  if (err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string' && (err as Error).message)
    return (err as Error).message;
  return RENDERER_ERROR;
}

/** Values that never show in clear in the console: an API key sent in the query. */
function querySecrets(request: Request): string[] {
  const a = request.auth;
  if (a?.type === 'apikey' && a.apikey?.addTo === 'query' && a.apikey.value) return [a.apikey.value];
  return [];
}

export async function sendPreparedRequest(
  deps: SendDeps,
  request: Request,
  environment: Environment | null,
  requestId: string,
  options: SendOptions = {},
): Promise<PreparedResult> {
  const settings = deps.settings() ?? {};
  const secrets: string[] = [];
  let log = createConsoleLogger(deps.console, settings, secrets);
  let url = '';
  let headers: Record<string, string> = {};
  let wireBody: unknown = null;
  let autoHeaders: Record<string, string> = {};
  let refreshedRequest: Request | undefined;
  let req: Request;
  let payload: Record<string, unknown>;
  let limit: number;
  const { composer } = deps;
  try {
    req = deepCopy(request);
    const collectionVariables = options.collectionVariables ?? enabledCollectionVariables(deps.collection);
    const resolveOptions: ResolveOptions = {
      globalVariables: options.globalVariables,
      dataVariables: options.dataVariables,
      localVariables: options.localVariables,
    };
    // Steps that would change nothing are skipped rather than awaited.
    if (composer.resolveKeychainReferences && composer.mayResolveKeychainReferences?.(req) !== false)
      req = await composer.resolveKeychainReferences(req);
    if (composer.resolveVaultReferences && composer.mayResolveVaultReferences?.(req) !== false) {
      try {
        let target = req.url;
        try {
          target = String(await composer.buildRequestUrl(req, environment, collectionVariables, resolveOptions));
        } catch {
          /* the URL error is reported when the URL is built for the send */
        }
        const resolved = await composer.resolveVaultReferences(req, target);
        req = resolved.request;
        secrets.push(...(resolved.secrets ?? []));
      } catch {
        /* a vault failure leaves the references as written */
      }
    }
    if (composer.refreshBeforeSend && composer.mayRefreshBeforeSend?.(req) !== false) {
      const before = JSON.stringify(req.auth?.oauth2Config ?? null);
      req = await composer.refreshBeforeSend(req);
      if (JSON.stringify(req.auth?.oauth2Config ?? null) !== before) refreshedRequest = req;
    }
    secrets.push(...querySecrets(req));
    log = createConsoleLogger(deps.console, settings, secrets);
    // Answers that are already there are not awaited: the native call then starts in this turn,
    // before the page redraws for the send.
    const builtUrl = composer.buildRequestUrl(req, environment, collectionVariables, resolveOptions);
    url = String(isThenable(builtUrl) ? await builtUrl : builtUrl);
    const userHeaders = composer.buildRequestHeaders(req, environment, collectionVariables, resolveOptions, url);
    headers = { ...(isThenable(userHeaders) ? await userHeaders : userHeaders) };
    const builtBody = composer.buildRequestBody(req, headers, environment, collectionVariables, resolveOptions);
    const built = isThenable(builtBody) ? await builtBody : builtBody;
    wireBody = built.wireBody ?? null;
    headers = { ...built.headers };
    const timeout = Number(settings.requestTimeout ?? 5000);
    limit = Number.isFinite(timeout) ? timeout : 5000;
    try {
      autoHeaders = { ...composer.applyAutoGeneratedHeaders(headers) };
      if (!hasHeader(headers, 'cookie')) {
        const cookie = cookieStringFor(deps.cookieJar(), url);
        if (cookie) headers.Cookie = cookie;
      }
    } catch (err) {
      console.error('Error in sendRequest', err);
    }
    payload = {
      method: req.method,
      url,
      headers,
      body: wireBody,
      requestId,
      followRedirects: settings.followRedirectsDefault ?? true,
      maxRedirects: normalizeMaxRedirects(settings.maxRedirectsDefault),
      sslVerificationEnabled: settings.sslVerificationEnabled ?? true,
      clientCertificates: settings.clientCertificates ?? [],
    };
  } catch (err) {
    const message = messageOf(err);
    log.errorLine(`Request failed: ${message}`);
    const cause = err && typeof err === 'object' ? (err as { cause?: unknown }).cause : undefined;
    return {
      response: failureResponse(message, 'Error', 0, cause === undefined ? undefined : messageOf(cause)),
      autoHeaders: {},
    };
  }

  // The native send starts first; its console lines are written while it runs.
  const sending = sendWithTimeout(deps.bridge, payload, limit, requestId);
  try {
    log.requestLine(`${req.method} ${url}`, { method: req.method, url, requestId });
    log.traceEntry({ method: req.method, url, headers, body: wireBody, requestId });
  } catch (err) {
    console.error('Error in sendRequest', err);
  }
  const response = await sending;
  log.responseLine(response, requestId);
  log.traceUpdate(response, requestId, cookiesByHop(response));
  if (response.status !== 0) {
    try {
      // Each hop's cookies for that hop's URL, then the final Set-Cookie headers for the final URL.
      for (const hop of response.redirectCookies ?? []) {
        const texts = (hop.cookies ?? []).filter((c) => !!c);
        if (texts.length) deps.storeCookies(hop.url || url, texts);
      }
      const finalTexts = setCookieTexts(response.headers);
      if (finalTexts.length) deps.storeCookies(response.finalUrl || url, finalTexts);
    } catch (err) {
      console.error('Error in sendRequest', err);
    }
  }
  const result: PreparedResult = { response, autoHeaders };
  if (refreshedRequest) result.refreshedRequest = refreshedRequest;
  return result;
}
