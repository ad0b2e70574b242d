import type { Auth } from '../../model/types';
import { AUTH_TYPE_LABELS } from '../auth';
import { maskSecret } from './masking';
import { EXAMPLE_URL } from './curlExample';

const GRANT_NAMES: Record<string, string> = {
  authorization_code: 'Authorization Code',
  authorization_code_pkce: 'Authorization Code with PKCE',
  client_credentials: 'Client Credentials',
  password: 'Resource Owner Password',
  implicit: 'Implicit (deprecated)',
};

const CLIENT_STEPS = [
  'Send a POST request to the token URL with grant_type=client_credentials and your client ID and secret.',
  'Read access_token (and expires_in) from the JSON response.',
  'Send the token in the Authorization header of every request.',
  'Request a new token when the current one expires.',
];

const BROWSER_STEPS = [
  'Send the user to the authorization URL with your client ID, redirect URI and scopes.',
  'The user signs in and approves the requested access.',
  'The provider redirects back to the redirect URI with an authorization code (or, for the implicit grant, the token).',
  'Exchange the code at the token URL for an access token.',
  'Send the token in the Authorization header of every request.',
];

function Format({ title, value }: { title: string; value: string }) {
  return (
    <div className="docs-format">
      <div className="docs-label">{title}</div>
      <pre className="docs-code">
        <code>{value}</code>
      </pre>
    </div>
  );
}

function Rows({ rows }: { rows: [string, string | undefined][] }) {
  const shown = rows.filter(([, v]) => v !== undefined && v !== '');
  if (!shown.length) return null;
  return (
    <dl className="docs-config">
      {shown.map(([k, v]) => (
        <div key={k}>
          <dt>{k}</dt>
          <dd>{v}</dd>
        </div>
      ))}
    </dl>
  );
}

/** "Authentication": how a consumer authenticates, with every secret masked. */
export function AuthSection({ auth }: { auth: Auth }) {
  const label = AUTH_TYPE_LABELS.find((a) => a.type === auth.type)?.label ?? String(auth.type);
  return (
    <section className="docs-auth" aria-label="Authentication">
      <h4>
        Authentication <span className="docs-badge">{label}</span>
      </h4>
      <AuthBody auth={auth} />
    </section>
  );
}

function AuthBody({ auth }: { auth: Auth }) {
  switch (auth.type) {
    case 'bearer': {
      const token = maskSecret(auth.bearer?.token);
      return (
        <>
          <p>This API uses Bearer Token authentication. Include your token in the Authorization header of every request.</p>
          <Format title="Header Format" value={'Authorization: Bearer ' + (token || '<your-token>')} />
          <p className="docs-note">
            Keep your token secure — never expose it in client-side code or version control.
            {token ? '' : ' Replace <your-token> with a valid token issued by the API provider.'}
          </p>
        </>
      );
    }
    case 'basic':
      return (
        <>
          <p>HTTP Basic Authentication</p>
          <Format title="Header Format" value="Authorization: Basic <base64(user:<password>)>" />
          <Format title="Example (cURL)" value={`curl -u '${(auth.basic?.username ?? '').replace(/'/g, "'\\''")}:<password>' '${EXAMPLE_URL}'`} />
          <p className="docs-warning">Basic Auth transmits credentials with every request. Always use HTTPS to prevent credentials from being intercepted in transit.</p>
        </>
      );
    case 'apikey': {
      const key = auth.apikey?.key || 'X-API-Key';
      const value = maskSecret(auth.apikey?.value) || '<your-api-key>';
      if (auth.apikey?.addTo === 'query')
        return (
          <>
            <Format title="Query Parameter Format" value={`GET /endpoint?${key}=${value}`} />
            <p className="docs-warning">
              Passing secrets in URLs is not recommended for production — the URL can be logged by servers or proxies. Use a header-based API key where possible.
            </p>
          </>
        );
      return (
        <>
          <Format title="Header Format" value={`${key}: ${value}`} />
          <p className="docs-note">Treat your API key as a secret. Contact the API owner to obtain or rotate your key.</p>
        </>
      );
    }
    case 'oauth2': {
      const c = auth.oauth2Config ?? {};
      const grant = String(c.grantType ?? 'authorization_code');
      const clientOnly = grant === 'client_credentials';
      const steps = clientOnly ? CLIENT_STEPS : BROWSER_STEPS;
      return (
        <>
          <p>{GRANT_NAMES[grant] ?? grant}</p>
          <div className="docs-label">Configuration</div>
          <Rows
            rows={[
              ['Token URL', c.tokenUrl],
              ['Authorization URL', clientOnly ? undefined : c.authorizationUrl],
              ['Client ID', maskSecret(c.clientId)],
              ['Redirect URI', c.redirectUri],
              ['Scopes', c.scope],
              ['PKCE Method', grant === 'authorization_code_pkce' ? String(c.codeChallengeMethod || 'S256') : undefined],
              ['Audience', c.audience],
            ]}
          />
          <div className="docs-label">How to Authenticate</div>
          <ol className="docs-steps">
            {steps.map((s) => (
              <li key={s}>{s}</li>
            ))}
          </ol>
          <Format title="Authorized Request Header" value="Authorization: Bearer <access_token>" />
        </>
      );
    }
    case 'oauth1':
      return (
        <>
          <div className="docs-label">Credentials</div>
          <Rows
            rows={[
              ['Consumer Key', maskSecret(auth.oauth1?.consumerKey)],
              ['Signature Method', auth.oauth1?.signatureMethod || 'HMAC-SHA1'],
            ]}
          />
          <p className="docs-warning">Every request must be signed. Use an OAuth 1.0a library (such as oauth-1.0a) to build the signature rather than signing by hand.</p>
        </>
      );
    default:
      return null;
  }
}
