# bash completion for glint                                   -*- shell-script -*-

_glint_options() {
    case $1 in
        pack) echo "-o --output --exclude --text --verbose -v" ;;
        unpack) echo "" ;;
        inspect) echo "" ;;
        lock | unlock) echo "-o --output --password-file" ;;
        encode) echo "-o --output --as-is --as-file --profile --area --frames --from-frame" ;;
        decode) echo "-o --output --as-is" ;;
        paper) echo "-o --output --as-is --as-file --password --password-file --letter --a4" ;;
        send) echo "--wifi --as-is --as-file --listen --no-nearby" ;;
        receive) echo "--wifi --ticket --peer --pin --wait -o --output --as-is" ;;
        nearby) echo "--for" ;;
    esac
}

_glint() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="decode encode help inspect lock nearby pack paper receive send unlock unpack"
    local IFS=$' \t\n'
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    # The value of the option before the cursor.
    case $prev in
        --profile)
            COMPREPLY=($(compgen -W "reliable balanced turbo max custom" -- "$cur"))
            return ;;
        --area | --frames | --from-frame | --listen | --ticket | --peer | --pin | --wait | --for)
            return ;;
        --exclude)
            return ;;
        -o | --output | --password-file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --as-is)
            # An option of receive and decode; a FILE after it elsewhere.
            if [[ $command != receive && $command != decode ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
            fi ;;
    esac

    if [[ $cur == -* ]]; then
        local options
        options="$(_glint_options "$command") --quiet --help"
        case $command in
            pack | inspect | send | receive | decode) options+=" --json" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        nearby | receive) ;;
        *)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

complete -F _glint glint
