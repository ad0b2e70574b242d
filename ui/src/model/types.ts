// Records shared by every feature of the interface. They are plain JSON values:
// stored whole in the local database, copied into tabs, history and exports.

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE' | 'HEAD' | 'OPTIONS';

export interface KeyValue {
  id: string;
  key: string;
  value: string;
  enabled: boolean;
  description?: string;
  type?: string;
  required?: boolean;
  deprecated?: boolean;
}

export type RawSubType = 'text' | 'json' | 'html' | 'xml';

export type Body =
  | { type: 'none' }
  | { type: 'raw'; subType: RawSubType; content: string }
  | { type: 'form-data'; pairs: KeyValue[] }
  | { type: 'x-www-form-urlencoded'; pairs: KeyValue[] }
  | { type: 'binary'; fileName?: string; dataBase64?: string }
  | { type: 'graphql'; query: string; variables: string; operationName?: string };

export type BodyType = Body['type'];

export type AuthType = 'none' | 'inherit' | 'basic' | 'bearer' | 'apikey' | 'oauth1' | 'oauth2';

export interface OAuth2Config {
  grantType: string;
  tokenType: string;
  clientAuthentication: string;
  redirectUri: string;
  clientId: string;
  clientSecret: string;
  authorizationUrl: string;
  tokenUrl: string;
  scope: string;
  state: string;
  accessToken: string;
  refreshToken: string;
  headerPrefix: string;
  audience: string;
  tokenName: string;
  codeVerifier?: string;
  codeChallengeMethod?: string;
  username?: string;
  password?: string;
  expiresIn?: number | string;
  expiresAt?: number;
  [extra: string]: unknown;
}

export interface Auth {
  type: AuthType | string;
  basic?: { username: string; password: string };
  bearer?: { token: string };
  apikey?: { key: string; value: string; addTo: 'header' | 'query' | string };
  oauth1?: {
    consumerKey: string;
    consumerSecret: string;
    accessToken: string;
    tokenSecret: string;
    signatureMethod?: 'HMAC-SHA1' | 'HMAC-SHA256' | 'PLAINTEXT' | string;
  };
  oauth2?: { accessToken: string; tokenType: string; headerPrefix: string };
  oauth2Config?: Partial<OAuth2Config>;
}

export interface Example {
  id: string;
  name: string;
  request: {
    method: string;
    url: string;
    resolvedUrl?: string;
    headers: KeyValue[] | Record<string, string>;
    params: KeyValue[];
    body: unknown;
  };
  response: {
    status: number;
    statusText: string;
    time: number;
    size: number;
    headers: Record<string, string> | KeyValue[];
    body: unknown;
  };
  savedAt: number;
}

export interface Request {
  id: string;
  name: string;
  method: HttpMethod | string;
  url: string;
  params: KeyValue[];
  pathParams?: KeyValue[];
  headers: KeyValue[];
  body: Body;
  auth?: Auth;
  preRequestScript?: string;
  testScript?: string;
  requestType?: 'rest' | 'graphql';
  description?: string;
  examples?: Example[];
  autoHeaders?: Record<string, string>;
  updatedAt?: number;
}

export interface Folder {
  id: string;
  name: string;
  folders: Folder[];
  requests: Request[];
  description?: string;
  collectionId?: string;
}

export interface Variable {
  id: string;
  key: string;
  value: string;
  enabled?: boolean;
  type?: 'default' | 'secret';
  initialValue?: string;
  description?: string;
}

export interface Collection {
  id: string;
  name: string;
  workspaceId: string;
  description?: string;
  requests: Request[];
  folders: Folder[];
  auth?: Auth;
  variables?: Variable[];
  isFavorite?: boolean;
  updatedAt?: number;
}

export type SyncInterval = 'change' | '5m' | '10m' | '30m';

export interface GitConfig {
  enabled: boolean;
  localRepoPath: string;
  remoteUrl: string;
  branch: string;
  gitPath: string;
  lastSync: number;
  syncInterval: SyncInterval;
}

export interface Workspace {
  id: string;
  name: string;
  description?: string;
  locked?: boolean;
  gitConfig?: GitConfig;
}

export interface Environment {
  id: string;
  name: string;
  variables: Variable[];
  color?: string;
  workspaceId?: string;
}

/** A sent request as kept in the history: id "hist-<ms>" plus the ISO time it was added. */
export type HistoryEntry = Request & { timestamp: string };
