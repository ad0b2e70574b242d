// The Authorization header (or API-key header) each auth type adds to a request.
import type { Auth } from '../../model/types';
import { base64Latin1 } from './encoding';
import { signOAuth1, type OAuth1Target } from './oauth1';
import type { Random } from '../variables/random';

export const hasAuthorizationHeader = (headers: Record<string, string>): boolean =>
  Object.keys(headers).some((k) => k.toLowerCase() === 'authorization');

/**
 * Adds the auth header to `headers` (in place) unless it already holds an authorization header of any case.
 * `resolve` resolves variables; `target` is needed for OAuth 1.0 only. Only an OAuth 1.0 signature is
 * awaited (Web Crypto); every other type is done on return, so a send need not wait a turn for it.
 */
export function applyAuthHeader(
  headers: Record<string, string>,
  auth: Auth | null | undefined,
  resolve: (text: string | undefined) => string,
  target?: () => OAuth1Target,
  random?: Random,
): void | Promise<void> {
  if (!auth || hasAuthorizationHeader(headers)) return;
  switch (auth.type) {
    case 'basic': {
      const user = resolve(auth.basic?.username ?? '');
      const pass = resolve(auth.basic?.password ?? '');
      headers['Authorization'] = 'Basic ' + base64Latin1(user + ':' + pass);
      return;
    }
    case 'bearer':
      headers['Authorization'] = 'Bearer ' + resolve(auth.bearer?.token ?? '');
      return;
    case 'apikey': {
      if ((auth.apikey?.addTo ?? 'header') !== 'header') return;
      const key = resolve(auth.apikey?.key ?? '');
      if (key !== '') headers[key] = resolve(auth.apikey?.value ?? '');
      return;
    }
    case 'oauth2': {
      const config = auth.oauth2Config;
      if (config?.accessToken) {
        const prefix = (config.headerPrefix && resolve(String(config.headerPrefix))) || config.tokenType || 'Bearer';
        headers['Authorization'] = `${prefix} ${resolve(String(config.accessToken))}`;
      } else if (auth.oauth2?.accessToken) {
        const o = auth.oauth2;
        const prefix = (o.headerPrefix && resolve(o.headerPrefix)) || o.tokenType || 'Bearer';
        headers['Authorization'] = `${prefix} ${resolve(o.accessToken)}`;
      }
      return;
    }
    case 'oauth1': {
      if (!target) return;
      const o = auth.oauth1 ?? { consumerKey: '', consumerSecret: '', accessToken: '', tokenSecret: '' };
      return signOAuth1(
        {
          consumerKey: resolve(o.consumerKey),
          consumerSecret: resolve(o.consumerSecret),
          accessToken: resolve(o.accessToken),
          tokenSecret: resolve(o.tokenSecret),
          signatureMethod: o.signatureMethod,
        },
        target(),
        { random },
      ).then((value) => {
        headers['Authorization'] = value;
      });
    }
    default:
      return;
  }
}
