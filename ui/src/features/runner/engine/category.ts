// The error category of a result, for the badge in the results table.
import type { ErrorCategory, RunResponse, TestScriptResult } from '../types';

const URL_SUFFIX = / for url \(.*\)$/s;
const CAUSE_CLASSES = new Set<ErrorCategory>(['dns', 'network', 'ssl', 'timeout']);

function stripUrl(text: string): string {
  return text.replace(URL_SUFFIX, '');
}

/**
 * The words a failure is judged by. The engine names its failure class in `cause`
 * ("<class>: <libcurl text>"); the class decides when it is a known one, since libcurl's text
 * carries the host name and a host such as tls.example.com must not read as a TLS fault.
 * Otherwise the message (without the URL) and the status text are searched for the usual words.
 */
export function failureText(response: Pick<RunResponse, 'body' | 'statusText'>): string {
  const body = response.body;
  let text: string;
  if (typeof body === 'string') text = stripUrl(body);
  else if (body && typeof body === 'object' && typeof (body as { message?: unknown }).message === 'string') {
    const { message, cause } = body as { message: string; cause?: unknown };
    text = stripUrl(message);
    if (typeof cause === 'string' && cause) {
      const cls = cause.slice(0, cause.indexOf(':'));
      // An unclassed cause adds its text; a classed one is read by its class alone.
      text += ' ' + (CAUSE_CLASSES.has(cls as ErrorCategory) ? cls : stripUrl(cause.slice(cause.indexOf(':') + 1).trim()));
    }
  } else if (body === undefined || body === null) text = '';
  else text = JSON.stringify(body) ?? '';
  return `${text} ${response.statusText ?? ''}`.toLowerCase();
}

function causeClass(body: unknown): ErrorCategory | null {
  if (!body || typeof body !== 'object') return null;
  const cause = (body as { cause?: unknown }).cause;
  if (typeof cause !== 'string') return null;
  const cls = cause.slice(0, Math.max(0, cause.indexOf(':'))) as ErrorCategory;
  return CAUSE_CLASSES.has(cls) ? cls : null;
}

export function errorCategory(response: RunResponse | null | undefined, testResults?: TestScriptResult | null): ErrorCategory {
  if (response && response.status === 0) {
    const cls = causeClass(response.body);
    if (cls) return cls;
    const t = failureText(response);
    if (t.includes('timeout') || t.includes('timed out')) return 'timeout';
    if (t.includes('ssl') || t.includes('certificate') || t.includes('tls')) return 'ssl';
    if (t.includes('enotfound') || t.includes('dns')) return 'dns';
    if (t.includes('econnrefused') || t.includes('network') || t.includes('econnreset')) return 'network';
  }
  if (testResults?.scriptError) return 'script_error';
  if (testResults?.tests?.some((t) => !t.passed)) return 'assertion_failure';
  return 'none';
}

export const CATEGORY_BADGES: Record<ErrorCategory, string | null> = {
  timeout: 'Timeout',
  dns: 'DNS',
  ssl: 'SSL',
  network: 'Network',
  script_error: 'Script',
  assertion_failure: 'Assert',
  none: null,
};

export function isSuccess(status: number | undefined | null): boolean {
  return typeof status === 'number' && status >= 200 && status <= 299;
}
