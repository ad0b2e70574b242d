// Public entry of the auth editors: the request's and collection's auth form, the OAuth 2.0 sign-in
// steps it runs, and the labels of the auth types. Header building and signing are the request core's.
export {
  getNewAccessToken,
  refreshToken,
  STATE_MISMATCH_MESSAGE,
  NO_CODE_MESSAGE,
  type TokenFlowResult,
  type AuthorizeAnswer,
} from './tokenFlow';
export { AUTH_TYPE_LABELS, inheritSummary } from './labels';
export { AuthEditor, withOAuth2Config, type AuthEditorProps } from './AuthEditor';
export { switchGrant } from './OAuth2Editor';
