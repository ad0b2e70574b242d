// Documentation of collections and requests: rendered Markdown, the description editor, readiness,
// the request's Docs sub-tab and the saved-example page.
export { MarkdownEditor, DEFAULT_DESCRIPTION_PLACEHOLDER } from './MarkdownEditor';
export { MarkdownView, openLink } from './MarkdownView';
export { CollectionDocs } from './CollectionDocs';
export { EndpointDocs } from './EndpointDocs';
export { ReadinessButton } from './ReadinessButton';
export { RequestDocsTab, REQUEST_DOCS_PLACEHOLDER } from './RequestDocsTab';
export { ExamplePage } from './ExamplePage';
export { readinessChecks, readinessScore, type ReadinessCheck } from './readiness';
export { maskSecret } from './masking';
export { docsCurlExample } from './curlExample';
