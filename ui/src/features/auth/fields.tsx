// The labelled row of the auth forms and the auth an OAuth 2.0 configuration makes, shared by the
// auth editor and its OAuth 2.0 part.
import { type ReactNode } from 'react';
import { Info } from 'lucide-react';
import type { Auth, OAuth2Config } from '../../model/types';
import { oauth2FromConfig } from '../../model/defaults';
import { Tooltip } from '../../components/Tooltip';

export function Field({ label, tooltip, children }: { label: string; tooltip?: string; children: ReactNode }) {
  return (
    <div className="auth-field">
      <span className="auth-label">
        {label}
        {tooltip && (
          <Tooltip text={tooltip}>
            <span className="auth-info" role="img" tabIndex={0} aria-label={tooltip}>
              <Info size={12} aria-hidden="true" />
            </span>
          </Tooltip>
        )}
      </span>
      <span className="auth-control">{children}</span>
    </div>
  );
}

/** Stores an OAuth 2.0 configuration, keeping the `oauth2` member in step when it holds a token. */
export function withOAuth2Config(auth: Auth, config: Partial<OAuth2Config>): Auth {
  const next: Auth = { ...auth, type: 'oauth2', oauth2Config: config };
  if (config.accessToken) next.oauth2 = oauth2FromConfig(config);
  return next;
}
