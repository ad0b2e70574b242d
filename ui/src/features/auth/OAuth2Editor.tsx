import { useRef, useState, type ReactNode } from 'react';
import type { Auth, OAuth2Config } from '../../model/types';
import { Button } from '../../components/Button';
import { MaskedField } from './MaskedField';
import { Field, withOAuth2Config } from './fields';
import {
  CLIENT_AUTHENTICATION_OPTIONS,
  GRANT_TYPE_DEFINITIONS,
  OAUTH2_DEFAULT_REDIRECT_URI,
  createDefaultOAuth2Config,
  grantDefinition,
  isTokenExpired,
} from '../../request/auth/oauth2';
import { getNewAccessToken, refreshToken } from './tokenFlow';
import { oauth2Transport, useAppDispatch, useServices } from '../../store';

const CARRIED = ['clientId', 'clientSecret', 'authorizationUrl', 'tokenUrl', 'redirectUri', 'scope', 'headerPrefix', 'audience', 'clientAuthentication', 'tokenName'] as const;

/** Changing the grant starts from its defaults and keeps the client and endpoint fields. */
export function switchGrant(config: Partial<OAuth2Config>, grantType: string): OAuth2Config {
  const next = createDefaultOAuth2Config(grantType);
  for (const k of CARRIED) if (config[k] !== undefined) (next as Record<string, unknown>)[k] = config[k];
  return next;
}

function plain(label: string, value: string, onChange: (v: string) => void, placeholder?: string) {
  return <input className="kv-input" aria-label={label} placeholder={placeholder ?? label} value={value} onChange={(e) => onChange(e.target.value)} />;
}

export function OAuth2Editor({ auth, onChange }: { auth: Auth; onChange: (a: Auth) => void; text: (l: string, v: string, c: (v: string) => void, p?: string) => ReactNode }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(auth);
  const dispatch = useAppDispatch();
  const services = useServices();
  latest.current = auth;
  const config = auth.oauth2Config;

  if (!config) {
    // The simple token form of an `oauth2` member without configuration.
    const o = { accessToken: '', tokenType: 'Bearer', headerPrefix: '', ...auth.oauth2 };
    const put = (c: Partial<typeof o>) => onChange({ ...auth, oauth2: { ...o, ...c } });
    return (
      <>
        <Field label="Access Token">
          <MaskedField label="Access Token" value={o.accessToken} onChange={(accessToken) => put({ accessToken })} />
        </Field>
        <Field label="Token Type">
          <select aria-label="Token Type" value={o.tokenType} onChange={(e) => put({ tokenType: e.target.value })}>
            <option value="Bearer">Bearer</option>
            <option value="MAC">MAC</option>
          </select>
        </Field>
        <Field label="Header Prefix">{plain('Header Prefix', o.headerPrefix, (headerPrefix) => put({ headerPrefix }), o.tokenType)}</Field>
        <Button size="sm" variant="ghost" onClick={() => onChange(withOAuth2Config(auth, createDefaultOAuth2Config()))}>
          Configure OAuth 2.0
        </Button>
      </>
    );
  }

  const grant = grantDefinition(config.grantType);
  const store = (c: Partial<OAuth2Config>) => onChange(withOAuth2Config(latest.current, c));
  const put = (c: Partial<OAuth2Config>) => store({ ...(latest.current.oauth2Config ?? config), ...c });
  const s = (k: keyof OAuth2Config) => String(config[k] ?? '');
  const run = async (job: () => Promise<{ ok: boolean; error?: string; config?: Partial<OAuth2Config> }>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      const r = await job();
      if (r.ok && r.config) store(r.config);
      else setError(r.error || fallback);
    } catch (err) {
      setError((err instanceof Error && err.message) || fallback);
    } finally {
      setBusy(false);
    }
  };
  const getToken = () =>
    run(
      () =>
        getNewAccessToken(
          latest.current.oauth2Config ?? config,
          (working) => store(working),
          (a) => services.bridge.oauth2Authorize(a) as never,
          oauth2Transport({ dispatch }, services),
        ),
      'An unexpected error occurred',
    );
  const refresh = () => run(() => refreshToken(latest.current.oauth2Config ?? config, oauth2Transport({ dispatch }, services)), 'Failed to refresh token');
  const hasToken = !!config.accessToken;
  const expired = isTokenExpired(config);
  return (
    <>
      <Field label="Token Name">{plain('Token Name', s('tokenName'), (tokenName) => put({ tokenName }), 'Enter a token name...')}</Field>
      <Field label="Grant Type">
        <select aria-label="Grant Type" value={grant.id} onChange={(e) => store(switchGrant(config, e.target.value))}>
          {GRANT_TYPE_DEFINITIONS.map((g) => (
            <option key={g.id} value={g.id}>
              {g.label}
            </option>
          ))}
        </select>
      </Field>
      <p className="auth-note">{grant.description}</p>
      {grant.requiresAuthorizationUrl && <Field label="Auth URL">{plain('Auth URL', s('authorizationUrl'), (authorizationUrl) => put({ authorizationUrl }))}</Field>}
      {grant.requiresTokenUrl && <Field label="Access Token URL">{plain('Access Token URL', s('tokenUrl'), (tokenUrl) => put({ tokenUrl }))}</Field>}
      <Field label="Client ID">{plain('Client ID', s('clientId'), (clientId) => put({ clientId }))}</Field>
      {grant.requiresClientSecret && (
        <Field label="Client Secret">
          <MaskedField label="Client Secret" placeholder="Client Secret" value={s('clientSecret')} onChange={(clientSecret) => put({ clientSecret })} />
        </Field>
      )}
      {grant.requiresAuthorizationUrl && (
        <Field label="Callback URL">{plain('Callback URL', s('redirectUri'), (redirectUri) => put({ redirectUri }), OAUTH2_DEFAULT_REDIRECT_URI)}</Field>
      )}
      {grant.requiresUserCredentials && (
        <>
          <Field label="Username">{plain('Username', s('username'), (username) => put({ username }))}</Field>
          <Field label="Password">
            <MaskedField label="Password" placeholder="Password" value={s('password')} onChange={(password) => put({ password })} />
          </Field>
        </>
      )}
      {grant.supportsPKCE && (
        <Field label="Challenge Method">
          <select aria-label="Challenge Method" value={config.codeChallengeMethod || 'S256'} onChange={(e) => put({ codeChallengeMethod: e.target.value })}>
            <option value="S256">SHA-256 (Recommended)</option>
            <option value="plain">Plain</option>
          </select>
        </Field>
      )}
      <Field label="Scope">{plain('Scope', s('scope'), (scope) => put({ scope }), 'e.g. openid profile email')}</Field>
      <Field label="Client Authentication">
        <select aria-label="Client Authentication" value={config.clientAuthentication || 'basic_auth_header'} onChange={(e) => put({ clientAuthentication: e.target.value })}>
          {CLIENT_AUTHENTICATION_OPTIONS.map((o) => (
            <option key={o.id} value={o.id}>
              {o.label}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Audience">{plain('Audience', s('audience'), (audience) => put({ audience }), 'Optional audience parameter')}</Field>
      <Field label="Header Prefix">{plain('Header Prefix', s('headerPrefix'), (headerPrefix) => put({ headerPrefix }), config.tokenType || 'Bearer')}</Field>
      <div className="auth-buttons">
        <Button variant="primary" size="sm" disabled={busy} onClick={() => void getToken()}>
          {busy ? 'Requesting Token...' : 'Get New Access Token'}
        </Button>
        {hasToken && !!config.refreshToken && grant.requiresTokenUrl && (
          <Button size="sm" disabled={busy} onClick={() => void refresh()}>
            Refresh Token
          </Button>
        )}
      </div>
      {error && (
        <div className="auth-error" role="alert">
          {error}
        </div>
      )}
      {hasToken && (
        <div className="auth-token" aria-label="Current Token">
          <div className="auth-token-head">
            <strong>{'Current Token' + (config.tokenName ? ': ' + config.tokenName : '')}</strong>
            <span className={expired ? 'auth-expired' : 'auth-active'}>{expired ? 'Expired' : 'Active'}</span>
          </div>
          <Field label="Access Token">
            <MaskedField label="Access Token" value={s('accessToken')} onChange={(accessToken) => put({ accessToken })} />
          </Field>
          {config.refreshToken && (
            <Field label="Refresh Token">
              <MaskedField label="Refresh Token" value={s('refreshToken')} onChange={(refreshToken) => put({ refreshToken })} />
            </Field>
          )}
          {typeof config.expiresAt === 'number' && (
            <div className="auth-summary">
              {'Expires: ' + new Date(config.expiresAt).toLocaleString()}
              {config.expiresIn !== undefined ? ` (${config.expiresIn}s)` : ''}
            </div>
          )}
          <div className="auth-summary">{'Token Type: ' + (config.tokenType || 'Bearer')}</div>
        </div>
      )}
    </>
  );
}
