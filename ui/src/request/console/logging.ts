// The console entries a send writes: one line per request and response, or one trace entry per
// request completed when the response arrives.
import type { ConsoleEntry, ConsoleEntryFields } from '../../model/console';
import type { NormalizedResponse } from '../responseTypes';
import { consoleBodyText, ownText, TRACE_BODY_LIMIT } from './bodyText';
import { maskSecretsIn, redactHeaders, type RedactionSettings } from './redaction';

export interface LoggingSettings extends RedactionSettings {
  enableTraceLogging?: boolean;
}

/** Where the entries go: the console slice's add and update actions, in the page. */
export interface ConsoleSink {
  add(fields: ConsoleEntryFields): void;
  update(requestId: string, updates: Partial<ConsoleEntryFields>): void;
}

export interface ConsoleLogger {
  requestLine(message: string, fields: { method?: string; url?: string; requestId?: string }): void;
  traceEntry(input: { method: string; url: string; headers: Record<string, string>; body: unknown; requestId: string }): void;
  responseLine(response: NormalizedResponse, requestId: string): void;
  /** `hopCookies`: the Set-Cookie texts of each redirect hop, paired with the hops by URL. */
  traceUpdate(response: NormalizedResponse, requestId: string | undefined, hopCookies?: string[][]): void;
  errorLine(message: string): void;
  info(message: string): void;
}

/** Redirect hops as the console keeps them: status, target and the number of cookies the hop set. */
export function consoleRedirects(response: NormalizedResponse, cookies: string[][] = []): ConsoleEntry['redirects'] {
  const chain = response.redirectChain ?? [];
  if (chain.length === 0) return undefined;
  return chain.map((hop, i) => ({ statusCode: hop.statusCode, url: hop.redirectUrl, cookieCount: cookies[i]?.length ?? 0 }));
}

function flatHeaders(headers: Record<string, string | string[]> | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(headers ?? {})) out[k] = Array.isArray(v) ? v.join('; ') : String(v ?? '');
  return out;
}

/**
 * A logger writing to `sink`. `secrets` are values that must never show in clear (a query API
 * key, values taken from the vault or keychain): they are masked in URLs and messages whatever the
 * redaction setting.
 */
export function createConsoleLogger(sink: ConsoleSink, settings: LoggingSettings, secrets: readonly string[] = []): ConsoleLogger {
  const trace = settings.enableTraceLogging === true;
  const mode = settings.redactMode || 'mask';
  const hide = (text: string) => (secrets.length ? maskSecretsIn(text, secrets, mode) : text);
  const add = (fields: ConsoleEntryFields) => sink.add(fields);
  return {
    requestLine(message, fields) {
      if (trace && fields.method) return;
      const entry: ConsoleEntryFields = { level: 'INFO', message: hide(message) };
      if (fields.method) entry.method = fields.method;
      if (fields.url) entry.url = hide(fields.url);
      add(entry);
    },
    traceEntry({ method, url, headers, body, requestId }) {
      if (!trace) return;
      const shownUrl = hide(url);
      const entry: ConsoleEntryFields = {
        level: 'TRACE',
        message: `${method} ${shownUrl}`,
        method,
        url: shownUrl,
        requestId,
        requestHeaders: mapValues(redactHeaders(headers, settings), hide),
      };
      if (body !== null && body !== undefined && body !== '') entry.requestBody = hide(consoleBodyText(body));
      add(entry);
    },
    responseLine(response, requestId) {
      if (trace) return;
      add({
        level: 'INFO',
        // One text of its own rather than the pieces it is joined from: a run writes thousands.
        message: ownText(`Response ${response.status} in ${response.time ?? 0}ms`),
        requestId,
        statusCode: response.status,
        statusText: response.statusText,
        responseTime: response.time ?? 0,
      });
    },
    traceUpdate(response, requestId, hopCookies) {
      if (!trace || !requestId) return;
      const size = typeof response.size === 'number' ? response.size : 0;
      const updates: Partial<ConsoleEntryFields> = {
        statusCode: response.status,
        statusText: response.statusText,
        responseTime: response.time ?? 0,
        responseHeaders: flatHeaders(redactHeaders(response.headers ?? {}, settings)),
        network: response.network,
        bodySize: size,
      };
      const redirects = consoleRedirects(response, hopCookies);
      if (redirects) updates.redirects = redirects;
      if (size > 0 && size <= TRACE_BODY_LIMIT) updates.responseBody = consoleBodyText(response.body);
      sink.update(requestId, updates);
    },
    errorLine(message) {
      add({ level: 'ERROR', message: hide(message) });
    },
    info(message) {
      add({ level: 'INFO', message: hide(message) });
    },
  };
}

function mapValues(headers: Record<string, string>, fn: (v: string) => string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(headers)) out[k] = fn(v);
  return out;
}
