// Public entry of the request editor: the editor pane, the auth and variable editors the collection
// page mounts, and the pure composition the send path calls.
import './wiring';
export { RequestEditor } from './RequestEditor';
// The pieces the GraphQL request view shares with this editor.
export { UrlBar } from './UrlBar';
export { HeadersTab } from './HeadersTab';
export { AuthTab } from './AuthTab';
export { AuthEditor, type AuthEditorProps } from '../auth';
export { VariablesTable, type VariablesTableProps } from '../variables';
export * from '../../request/compose';
export {
  resolveVariables,
  createVariableMap,
  listAvailableVariables,
  extractPathParams,
  setGlobalVariablesSource,
  VariableExpansionError,
  EXPANSION_LIMIT_MESSAGE,
  DYNAMIC_VARIABLES,
  type ResolveOptions,
  type VariableMap,
  type AvailableVariable,
} from '../variables';
export {
  refreshOAuth2BeforeSend,
  needsRefreshBeforeSend,
  applyAuthHeader,
  signOAuth1,
  setOAuth2Transport,
  isTokenExpired,
  refreshAccessToken,
  applyTokenResponse,
} from '../auth';
export { compactJson, formatJson } from '../../model/jsonTokens';
