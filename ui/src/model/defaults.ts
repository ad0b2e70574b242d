import type {
  Auth,
  Body,
  BodyType,
  Collection,
  Folder,
  GitConfig,
  KeyValue,
  OAuth2Config,
  Request,
  Variable,
} from './types';
import { newId } from './ids';

/** The code editors' font while the settings name none. */
export const DEFAULT_EDITOR_FONT_FAMILY = "'IBM Plex Mono', Monaco, 'Courier New', monospace";
export const DEFAULT_EDITOR_FONT_SIZE = 12;

export const GIT_CONFIG_DEFAULTS: Readonly<GitConfig> = Object.freeze({
  enabled: false,
  localRepoPath: '',
  remoteUrl: '',
  branch: 'main',
  gitPath: 'git',
  lastSync: 0,
  syncInterval: 'change',
});

/** Defaults, then the stored config, then the new fields. */
export function mergeGitConfig(current: Partial<GitConfig> | undefined, changes: Partial<GitConfig>): GitConfig {
  return { ...GIT_CONFIG_DEFAULTS, ...(current ?? {}), ...changes };
}

export function newKeyValue(fields: Partial<KeyValue> = {}): KeyValue {
  return { id: newId(), key: '', value: '', enabled: true, ...fields };
}

/** The empty body of a type; switching the body type always starts from this. */
export function emptyBody(type: BodyType | string): Body {
  switch (type) {
    case 'raw':
      return { type: 'raw', subType: 'text', content: '' };
    case 'form-data':
      return { type: 'form-data', pairs: [] };
    case 'x-www-form-urlencoded':
      return { type: 'x-www-form-urlencoded', pairs: [] };
    case 'binary':
      return { type: 'binary' };
    case 'graphql':
      return { type: 'graphql', query: '', variables: '' };
    default:
      return { type: 'none' };
  }
}

export function newHttpRequest(fields: Partial<Request> = {}): Request {
  return {
    id: newId(),
    name: 'New Request',
    method: 'GET',
    url: '',
    params: [],
    headers: [],
    body: { type: 'none' },
    requestType: 'rest',
    ...fields,
  };
}

export function newGraphQLRequest(fields: Partial<Request> = {}): Request {
  return newHttpRequest({ method: 'POST', body: emptyBody('graphql'), requestType: 'graphql', ...fields });
}

export function newCollection(workspaceId: string, fields: Partial<Collection> = {}): Collection {
  return { id: newId(), name: 'New Collection', workspaceId, requests: [], folders: [], ...fields };
}

export function newFolder(name: string): Folder {
  return { id: newId(), name, folders: [], requests: [] };
}

/** A variable added by a script write. */
export function newScriptVariable(key: string, value: string): Variable {
  return { id: newId(), key, value, initialValue: '', enabled: true, type: 'default' };
}

/** Redirect URI of a new OAuth 2.0 configuration; a setting of the build. */
export const OAUTH2_DEFAULT_REDIRECT_URI: string =
  (import.meta.env?.VITE_OAUTH2_REDIRECT_URI as string | undefined) || 'https://127.0.0.1/callback';

export function newOAuth2Config(grantType: string = 'authorization_code'): OAuth2Config {
  return {
    grantType,
    tokenType: 'Bearer',
    clientAuthentication: 'basic_auth_header',
    redirectUri: OAUTH2_DEFAULT_REDIRECT_URI,
    clientId: '',
    clientSecret: '',
    authorizationUrl: '',
    tokenUrl: '',
    scope: '',
    state: '',
    accessToken: '',
    refreshToken: '',
    headerPrefix: '',
    audience: '',
    tokenName: '',
  };
}

/** The `oauth2` member that mirrors a configuration holding an access token. */
export function oauth2FromConfig(config: Partial<OAuth2Config>): NonNullable<Auth['oauth2']> {
  return {
    accessToken: String(config.accessToken ?? ''),
    tokenType: String(config.tokenType || 'Bearer'),
    headerPrefix: String(config.headerPrefix ?? ''),
  };
}

export const NO_AUTH: Readonly<Auth> = Object.freeze({ type: 'none' });

/** Only an explicit `true` locks a workspace: rows stored before the flag existed stay editable. */
export function isWorkspaceLocked(ws: { locked?: boolean } | undefined | null): boolean {
  return ws?.locked === true;
}
