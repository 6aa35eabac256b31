# Bash completion for tessaloam: its commands, their options, PNG files for render and
# directories for new and -C. Installed as share/bash-completion/completions/tessaloam.

_tessaloam() {
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word that is neither an option nor the value of -C; what render
    # and new complete is relative to the last -C, where tessaloam will run them.
    local i command="" dir=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -C | --directory)
                dir=${words[i + 1]}
                ((i++))
                ;;
            --directory=*) dir=${words[i]#*=} ;;
            -C?*) dir=${words[i]#-C} ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        case $prev in
            -C | --directory)
                _filedir -d
                return
                ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "-C --directory= -h --help --version" -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        else
            COMPREPLY=($(compgen -W "check nodes render show generate new help" -- "$cur"))
        fi
        return
    fi

    case $command:$prev in
        render:-s | render:--scale)
            COMPREPLY=($(compgen -W "{1..16}" -- "$cur"))
            return
            ;;
        check:--color | check:--colour)
            COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
            return
            ;;
        generate:-s | generate:--seed)
            return
            ;;
    esac
    $split && return

    local options="-h --help"
    case $command in
        check) options+=" --color=" ;;
        render) options+=" -s --scale=" ;;
        generate) options+=" -s --seed= -f --flora" ;;
        help)
            COMPREPLY=($(compgen -W "check nodes render show generate new help" -- "$cur"))
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    local type
    case $command in
        render) type=png ;;
        new) type=-d ;;
        *) return ;;
    esac
    if [[ -n $dir ]]; then
        __expand_tilde_by_ref dir
        local here=$PWD
        builtin cd -- "$dir" 2>/dev/null || return
        _filedir "$type"
        builtin cd -- "$here" || return
    else
        _filedir "$type"
    fi
} &&
    complete -F _tessaloam tessaloam
