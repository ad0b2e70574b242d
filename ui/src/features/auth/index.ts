export * from '../../request/auth/oauth2';
export { signOAuth1, oauth1BaseString, type OAuth1Fields, type OAuth1Target } from '../../request/auth/oauth1';
export { applyAuthHeader, hasAuthorizationHeader } from '../../request/auth/authHeader';
export { percentEncode, base64Latin1, base64Utf8 } from '../../request/auth/encoding';
export {
  getNewAccessToken,
  refreshToken,
  refreshOAuth2BeforeSend,
  needsRefreshBeforeSend,
  STATE_MISMATCH_MESSAGE,
  NO_CODE_MESSAGE,
  type TokenFlowResult,
  type AuthorizeAnswer,
} from './tokenFlow';
export { AUTH_TYPE_LABELS, inheritSummary } from './labels';
export { AuthEditor, withOAuth2Config, type AuthEditorProps } from './AuthEditor';
export { switchGrant } from './OAuth2Editor';
