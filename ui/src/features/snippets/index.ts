// Code snippets of a request: the generators and the dialog of the URL bar.
export { generateCodeSnippets, snippetValue, snippetEditorLanguage, GENERATORS, type Snippet } from './generators';
export type { SnippetInput } from './inputs';
export { CodeSnippetDialog, copyText } from './CodeSnippetDialog';
