import { type ReactNode } from 'react';
import type { Auth } from '../../model/types';
import { VariableField, useVariableScope, type VariableScopeValue } from '../variables';
import { AUTH_TYPE_LABELS, inheritSummary } from './labels';
import { MaskedField } from './MaskedField';
import { OAuth2Editor } from './OAuth2Editor';
import { Field, withOAuth2Config } from './fields';

export { Field, withOAuth2Config };
import './auth.css';

export interface AuthEditorProps {
  auth: Auth | null | undefined;
  onChange: (auth: Auth) => void;
  allowInherit: boolean;
  /** The collection's auth, summarised under "Inherit auth from parent". */
  parentAuth?: Auth | null;
  /** Whose variables the fields colour and complete. */
  collectionId?: string | null;
  tabId?: string;
  scope?: VariableScopeValue;
}

export function AuthEditor(props: AuthEditorProps) {
  const own = useVariableScope({ tabId: props.tabId, collectionId: props.collectionId });
  const scope = props.scope ?? own;
  const auth: Auth = props.auth ?? { type: 'none' };
  const type = auth.type || 'none';
  const set = (changes: Partial<Auth>) => props.onChange({ ...auth, ...changes });
  const text = (label: string, value: string, onChange: (v: string) => void, placeholder?: string) => (
    <VariableField value={value} onChange={onChange} ariaLabel={label} placeholder={placeholder ?? label} scope={scope} />
  );
  const types = AUTH_TYPE_LABELS.filter((t) => props.allowInherit || t.type !== 'inherit');
  return (
    <div className="auth-editor">
      <Field label="Type">
        <select aria-label="Auth type" value={type} onChange={(e) => set({ type: e.target.value })}>
          {types.map((t) => (
            <option key={t.type} value={t.type}>
              {t.label}
            </option>
          ))}
        </select>
      </Field>
      {type === 'none' && <p className="auth-note">No authentication will be applied.</p>}
      {type === 'inherit' && (
        <div className="auth-note">
          <p>Inheriting authentication configuration from parent collection.</p>
          {inheritSummary(props.parentAuth).map((line) => (
            <p key={line} className="auth-summary">
              {line}
            </p>
          ))}
        </div>
      )}
      {type === 'basic' && (
        <>
          <Field label="Username">{text('Username', auth.basic?.username ?? '', (username) => set({ basic: { username, password: auth.basic?.password ?? '' } }))}</Field>
          <Field label="Password">
            <MaskedField label="Password" placeholder="Password" value={auth.basic?.password ?? ''} onChange={(password) => set({ basic: { username: auth.basic?.username ?? '', password } })} />
          </Field>
        </>
      )}
      {type === 'bearer' && (
        <Field label="Token" tooltip="The Bearer token sent in the Authorization header as: Authorization: Bearer <token>.">
          {text('Token', auth.bearer?.token ?? '', (token) => set({ bearer: { token } }), 'Bearer {token}')}
        </Field>
      )}
      {type === 'apikey' && (
        <>
          <Field label="Key" tooltip="The name of the API key header or query parameter (e.g. X-API-Key, api_key).">
            {text('Key', auth.apikey?.key ?? '', (key) => set({ apikey: { key, value: auth.apikey?.value ?? '', addTo: auth.apikey?.addTo ?? 'header' } }), 'X-API-Key')}
          </Field>
          <Field label="Value">
            {text('Value', auth.apikey?.value ?? '', (value) => set({ apikey: { key: auth.apikey?.key ?? '', value, addTo: auth.apikey?.addTo ?? 'header' } }), 'API Key Value')}
          </Field>
          <Field label="Add to" tooltip="Where to attach the API key — as an HTTP request header or as a URL query parameter.">
            <select
              aria-label="Add to"
              value={auth.apikey?.addTo ?? 'header'}
              onChange={(e) => set({ apikey: { key: auth.apikey?.key ?? '', value: auth.apikey?.value ?? '', addTo: e.target.value as 'header' | 'query' } })}
            >
              <option value="header">Header</option>
              <option value="query">Query Params</option>
            </select>
          </Field>
        </>
      )}
      {type === 'oauth1' && <OAuth1Fields auth={auth} set={set} text={text} />}
      {type === 'oauth2' && (
        <OAuth2Editor auth={auth} onChange={props.onChange} text={text} />
      )}
    </div>
  );
}

function OAuth1Fields({ auth, set, text }: { auth: Auth; set: (c: Partial<Auth>) => void; text: (l: string, v: string, c: (v: string) => void, p?: string) => ReactNode }) {
  const o = { consumerKey: '', consumerSecret: '', accessToken: '', tokenSecret: '', signatureMethod: 'HMAC-SHA1', ...auth.oauth1 };
  const put = (changes: Partial<typeof o>) => set({ oauth1: { ...o, ...changes } });
  return (
    <>
      <Field label="Consumer Key">{text('Consumer Key', o.consumerKey, (consumerKey) => put({ consumerKey }))}</Field>
      <Field label="Consumer Secret">
        <MaskedField label="Consumer Secret" placeholder="Consumer Secret" value={o.consumerSecret} onChange={(consumerSecret) => put({ consumerSecret })} />
      </Field>
      <Field label="Access Token">{text('Access Token', o.accessToken, (accessToken) => put({ accessToken }))}</Field>
      <Field label="Token Secret">
        <MaskedField label="Token Secret" placeholder="Token Secret" value={o.tokenSecret} onChange={(tokenSecret) => put({ tokenSecret })} />
      </Field>
      <Field
        label="Signature Method"
        tooltip="The algorithm used to sign OAuth 1.0 requests. HMAC-SHA256 is the most secure; HMAC-SHA1 is widely supported; PLAINTEXT should only be used over HTTPS."
      >
        <select aria-label="Signature Method" value={o.signatureMethod} onChange={(e) => put({ signatureMethod: e.target.value })}>
          <option value="HMAC-SHA1">HMAC-SHA1</option>
          <option value="HMAC-SHA256">HMAC-SHA256</option>
          <option value="PLAINTEXT">PLAINTEXT</option>
        </select>
      </Field>
    </>
  );
}
