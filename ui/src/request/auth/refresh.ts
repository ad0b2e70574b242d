// The OAuth 2.0 refresh a send runs on its private copy of the request.
import type { OAuth2Config, Request } from '../../model/types';
import { deepCopy } from '../../model/clone';
import { applyTokenResponse, isTokenExpired, refreshAccessToken, type OAuth2Transport } from './oauth2';

/** True when a send of `request` first refreshes its OAuth 2.0 token (expired, with a refresh token). */
export function needsRefreshBeforeSend(request: Request): boolean {
  const config = request.auth?.type === 'oauth2' ? request.auth.oauth2Config : undefined;
  return !!config && isTokenExpired(config) && !!config.refreshToken;
}

/**
 * Before a send: an expired OAuth 2.0 token with a refresh token is refreshed on a copy of the request.
 * Returns the copy and, when it was refreshed, the new configuration (the caller stores it on the open tab).
 * Never throws; a failed refresh sends the old token.
 */
export async function refreshOAuth2BeforeSend(
  request: Request,
  transport: OAuth2Transport,
): Promise<{ request: Request; oauth2Config: Partial<OAuth2Config> | null }> {
  try {
    const config = request.auth?.type === 'oauth2' ? request.auth.oauth2Config : undefined;
    if (!config || !needsRefreshBeforeSend(request)) return { request, oauth2Config: null };
    const r = await refreshAccessToken(config, transport);
    if (r.error || !r.access_token) return { request, oauth2Config: null };
    const next = applyTokenResponse(config, r, transport.now?.());
    const copy = deepCopy(request);
    copy.auth = { ...copy.auth!, oauth2Config: next };
    return { request: copy, oauth2Config: next };
  } catch {
    return { request, oauth2Config: null };
  }
}
