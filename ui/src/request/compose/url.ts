import type { Environment, Request, Variable } from '../../model/types';
import type { ResolveOptions } from '../variables/resolver';
import { contextFrom, isActiveRow, type ComposeContext } from './context';
import { encodeQueryComponent } from './queryEncoding';

export const EMPTY_URL_MESSAGE = 'Request URL is empty. Please provide a valid URL.';

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The final URL: variables resolved, scheme added, path parameters put in, query from the table only. */
export function buildRequestUrl(
  request: Request,
  environment: Environment | ComposeContext | null | undefined,
  collectionVariables?: readonly Variable[] | null,
  options?: ResolveOptions,
): URL {
  const ctx = contextFrom(environment, collectionVariables, options);
  const resolved = ctx.resolve(request.url);
  if (resolved.trim() === '') throw new Error(EMPTY_URL_MESSAGE);
  const lower = resolved.toLowerCase();
  let text = lower.startsWith('http://') || lower.startsWith('https://') ? resolved : 'https://' + resolved;
  try {
    for (const row of request.pathParams ?? []) {
      if (!isActiveRow(row) || !row.value) continue;
      const value = encodeURIComponent(ctx.resolve(row.value));
      text = text.replace(new RegExp(':' + escapeRegExp(row.key) + '(?=[/?&#]|$)', 'g'), () => value);
    }
    const url = new URL(text);
    url.search = '';
    const pairs: string[] = [];
    for (const row of request.params ?? []) {
      if (!isActiveRow(row)) continue;
      pairs.push(encodeQueryComponent(row.key) + '=' + encodeQueryComponent(ctx.resolve(row.value)));
    }
    const auth = request.auth;
    if (auth?.type === 'apikey' && auth.apikey?.addTo === 'query') {
      const key = ctx.resolve(auth.apikey.key);
      if (key !== '') pairs.push(encodeQueryComponent(key) + '=' + encodeQueryComponent(ctx.resolve(auth.apikey.value)));
    }
    if (pairs.length) url.search = '?' + pairs.join('&');
    return url;
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    throw new Error(`Failed to construct URL from "${resolved}": ${message}`);
  }
}
