import type { Environment, Request, Variable } from '../../model/types';
import type { ResolveOptions } from '../variables/resolver';
import { applyAuthHeader } from '../auth/authHeader';
import { contextFrom, isActiveRow, type ComposeContext } from './context';
import { buildRequestUrl } from './url';

/** User headers (enabled, non-empty key; later exact key wins) plus the auth header. */
export async function buildRequestHeaders(
  request: Request,
  environment: Environment | ComposeContext | null | undefined,
  collectionVariables?: readonly Variable[] | null,
  options?: ResolveOptions,
): Promise<Record<string, string>> {
  return buildRequestHeadersNow(request, environment, collectionVariables, options);
}

/**
 * The same headers, returned at once unless an OAuth 1.0 signature has to be awaited (then a promise).
 * The send path uses it so that the native call starts before the page redraws for the send; a fault
 * is thrown here rather than rejected.
 */
export function buildRequestHeadersNow(
  request: Request,
  environment: Environment | ComposeContext | null | undefined,
  collectionVariables?: readonly Variable[] | null,
  options?: ResolveOptions,
): Record<string, string> | Promise<Record<string, string>> {
  const ctx = contextFrom(environment, collectionVariables, options);
  const headers: Record<string, string> = {};
  for (const row of request.headers ?? []) {
    if (isActiveRow(row)) headers[row.key] = ctx.resolve(row.value);
  }
  const signing = applyAuthHeader(headers, request.auth, (t) => ctx.resolve(t), () => ({
    method: String(request.method || 'GET'),
    url: buildRequestUrl(request, ctx),
    formPairs:
      request.body?.type === 'x-www-form-urlencoded'
        ? (request.body.pairs ?? []).filter(isActiveRow).map((p) => [p.key, ctx.resolve(p.value)] as [string, string])
        : [],
  }), ctx.options.random);
  return signing ? signing.then(() => headers) : headers;
}
