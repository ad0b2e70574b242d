export { ResponseView } from './ResponseView';
export { saveResponse, downloadBase64File } from './saveResponse';
export { getContentType, detectLanguage, detectMediaKind, sizeText } from '../../workers/responseFormat';
