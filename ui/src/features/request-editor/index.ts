// Public entry of the request editor: the editor pane, and the auth and variable editors the collection
// page and the GraphQL request view mount.
export { RequestEditor } from './RequestEditor';
export type { GraphQLBodyEditor } from './BodyTab';
// The pieces the GraphQL request view shares with this editor.
export { UrlBar } from './UrlBar';
export { HeadersTab } from './HeadersTab';
export { AuthTab } from './AuthTab';
export { AuthEditor, type AuthEditorProps } from '../auth';
export { VariablesTable, type VariablesTableProps } from '../variables';
