// "Get New Access Token" and "Refresh Token", as plain async steps the editor calls. Each returns the configuration to store or the text to show.
import type { OAuth2Config } from '../../model/types';
import { OAUTH2_DEFAULT_REDIRECT_URI } from '../../model/defaults';
import {
  applyTokenResponse,
  buildAuthorizationUrl,
  exchangeAuthorizationCode,
  exchangeClientCredentials,
  exchangePasswordGrant,
  generatePKCEPair,
  generateRandomState,
  parseImplicitRedirectFragment,
  refreshAccessToken,
  tokenErrorText,
  type OAuth2Transport,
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

export type Authorize = (a: { authorizationUrl: string; redirectUri: string }) => Promise<AuthorizeAnswer>;


export type TokenFlowResult = { ok: true; config: Partial<OAuth2Config> } | { ok: false; error: string; config?: Partial<OAuth2Config> };

const fromResponse = (config: Partial<OAuth2Config>, r: TokenResponse): TokenFlowResult =>
  r.error ? { ok: false, error: tokenErrorText(r), config } : { ok: true, config: applyTokenResponse(config, r) };

/**
 * Runs the grant of the configuration. `onWorkingCopy` receives the PKCE values and the fresh state
 * as soon as they exist, so the editor keeps them in the request even when the sign-in fails.
 */
export async function getNewAccessToken(
  input: Partial<OAuth2Config>,
  onWorkingCopy: ((config: Partial<OAuth2Config>) => void) | undefined,
  authorize: Authorize,
  transport: OAuth2Transport,
): Promise<TokenFlowResult> {
  try {
    const grant = input.grantType ?? 'authorization_code';
    if (grant === 'client_credentials') return fromResponse(input, await exchangeClientCredentials(input, transport));
    if (grant === 'password') return fromResponse(input, await exchangePasswordGrant(input, transport));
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
    return fromResponse(config, await exchangeAuthorizationCode(config, answer.code, transport));
  } catch (err) {
    return { ok: false, error: (err instanceof Error && err.message) || 'An unexpected error occurred' };
  }
}

export async function refreshToken(config: Partial<OAuth2Config>, transport: OAuth2Transport): Promise<TokenFlowResult> {
  try {
    return fromResponse(config, await refreshAccessToken(config, transport));
  } catch {
    return { ok: false, error: 'Failed to refresh token' };
  }
}
