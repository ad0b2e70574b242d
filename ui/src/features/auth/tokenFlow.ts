// "Get New Access Token", "Refresh Token" and the refresh before a send, as plain async steps the
// editor and the send path call. Each returns the configuration to store or the text to show.
import type { OAuth2Config, Request } from '../../model/types';
import { deepCopy } from '../../model/clone';
import { OAUTH2_DEFAULT_REDIRECT_URI } from '../../model/defaults';
import {
  applyTokenResponse,
  buildAuthorizationUrl,
  exchangeAuthorizationCode,
  exchangeClientCredentials,
  exchangePasswordGrant,
  generatePKCEPair,
  generateRandomState,
  isTokenExpired,
  parseImplicitRedirectFragment,
  refreshAccessToken,
  tokenErrorText,
  type TokenResponse,
} from '../../request/auth/oauth2';

export const STATE_MISMATCH_MESSAGE =
  'Authorization failed: state parameter mismatch. The request may have been tampered with.';
export const NO_CODE_MESSAGE = 'No authorization code received from the provider';

export interface AuthorizeAnswer {
  code?: string | null;
  state?: string | null;
  error?: string | null;
  error_description?: string | null;
  redirectUrl?: string;
}

type Authorize = (a: { authorizationUrl: string; redirectUri: string }) => Promise<AuthorizeAnswer>;

const nativeAuthorize: Authorize = (a) => {
  const api = (globalThis as { window?: { desktopAPI?: { oauth2Authorize?: Authorize } } }).window?.desktopAPI;
  if (!api?.oauth2Authorize) return Promise.reject(new Error('The sign-in window is not available'));
  return api.oauth2Authorize(a);
};

export type TokenFlowResult = { ok: true; config: Partial<OAuth2Config> } | { ok: false; error: string; config?: Partial<OAuth2Config> };

const fromResponse = (config: Partial<OAuth2Config>, r: TokenResponse): TokenFlowResult =>
  r.error ? { ok: false, error: tokenErrorText(r), config } : { ok: true, config: applyTokenResponse(config, r) };

/**
 * Runs the grant of the configuration. `onWorkingCopy` receives the PKCE values and the fresh state
 * as soon as they exist, so the editor keeps them in the request even when the sign-in fails.
 */
export async function getNewAccessToken(
  input: Partial<OAuth2Config>,
  onWorkingCopy?: (config: Partial<OAuth2Config>) => void,
  authorize: Authorize = nativeAuthorize,
): Promise<TokenFlowResult> {
  try {
    const grant = input.grantType ?? 'authorization_code';
    if (grant === 'client_credentials') return fromResponse(input, await exchangeClientCredentials(input));
    if (grant === 'password') return fromResponse(input, await exchangePasswordGrant(input));
    let config: Partial<OAuth2Config> = { ...input };
    let challenge: string | undefined;
    if (grant === 'authorization_code_pkce') {
      const pair = await generatePKCEPair(config.codeChallengeMethod || 'S256');
      config = { ...config, codeVerifier: pair.codeVerifier, codeChallengeMethod: pair.codeChallengeMethod };
      challenge = pair.codeChallenge;
    }
    const state = generateRandomState();
    config = { ...config, state };
    onWorkingCopy?.(config);
    const redirectUri = config.redirectUri || OAUTH2_DEFAULT_REDIRECT_URI;
    const answer = await authorize({
      authorizationUrl: buildAuthorizationUrl({ ...config, redirectUri }, challenge),
      redirectUri,
    });
    if (answer?.error) return { ok: false, error: `${answer.error}: ${answer.error_description ?? ''}`, config };
    if (grant === 'implicit') {
      const fragment = parseImplicitRedirectFragment(answer?.redirectUrl ?? '');
      const hash = (answer?.redirectUrl ?? '').indexOf('#');
      const returnedState = hash < 0 ? null : new URLSearchParams((answer.redirectUrl ?? '').slice(hash + 1)).get('state');
      if (returnedState !== state) return { ok: false, error: STATE_MISMATCH_MESSAGE, config };
      return fromResponse(config, fragment);
    }
    if (answer?.state !== state) return { ok: false, error: STATE_MISMATCH_MESSAGE, config };
    if (!answer.code) return { ok: false, error: NO_CODE_MESSAGE, config };
    return fromResponse(config, await exchangeAuthorizationCode(config, answer.code));
  } catch (err) {
    return { ok: false, error: (err instanceof Error && err.message) || 'An unexpected error occurred' };
  }
}

export async function refreshToken(config: Partial<OAuth2Config>): Promise<TokenFlowResult> {
  try {
    return fromResponse(config, await refreshAccessToken(config));
  } catch {
    return { ok: false, error: 'Failed to refresh token' };
  }
}

/**
 * Before a send: an expired OAuth 2.0 token with a refresh token is refreshed on a copy of the request.
 * Returns the copy and, when it was refreshed, the new configuration (the caller stores it on the open tab).
 * Never throws; a failed refresh sends the old token.
 */
/** True when a send of `request` first refreshes its OAuth 2.0 token (expired, with a refresh token). */
export function needsRefreshBeforeSend(request: Request): boolean {
  const config = request.auth?.type === 'oauth2' ? request.auth.oauth2Config : undefined;
  return !!config && isTokenExpired(config) && !!config.refreshToken;
}

export async function refreshOAuth2BeforeSend(
  request: Request,
): Promise<{ request: Request; oauth2Config: Partial<OAuth2Config> | null }> {
  try {
    const config = request.auth?.type === 'oauth2' ? request.auth.oauth2Config : undefined;
    if (!config || !needsRefreshBeforeSend(request)) return { request, oauth2Config: null };
    const r = await refreshAccessToken(config);
    if (r.error || !r.access_token) return { request, oauth2Config: null };
    const next = applyTokenResponse(config, r);
    const copy = deepCopy(request);
    copy.auth = { ...copy.auth!, oauth2Config: next };
    return { request: copy, oauth2Config: next };
  } catch {
    return { request, oauth2Config: null };
  }
}
